// hamlib as a module (veltanorisk-hamlib.so): the rig's own CAT commands,
// loaded only by a run that names a rig (--ptt or --cat rig:MODEL:DEVICE); see
// module_loader.h. The PTT factory finds the table and opens the rig's
// PTT through it.
#pragma once

#include <memory>
#include <string>

#include "platform/host/lines/ptt/cat.h"
#include "platform/host/lines/ptt/ptt.h"

namespace platform::host {

inline constexpr const char* kHamlibModuleFile = "veltanorisk-hamlib.so";
inline constexpr const char* kHamlibModuleTable = "veltanorisk_hamlib_module";

struct HamlibModule {
  const char* build;  // kModuleBuild
  // The PTT of rig model on device (HamlibPtt::Open).
  std::unique_ptr<Ptt> (*openPtt)(int model, const std::string& device, std::string& error);
  // The rig's CAT alone (HamlibPtt::OpenCat).
  std::unique_ptr<Cat> (*openCat)(int model, const std::string& device, std::string& error);
};

}  // namespace platform::host
