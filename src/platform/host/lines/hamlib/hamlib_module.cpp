/*
 * Exports a table of two factories that forward to HamlibPtt, so a caller can open a rig knowing
 * only the Ptt and Cat interfaces.
 */
#include "platform/host/lines/hamlib/hamlib_module.h"

#include "platform/host/lines/hamlib/ptt_hamlib.h"
#include "platform/host/module_loader.h"

namespace platform::host {

namespace {

std::unique_ptr<Ptt> OpenRigPtt(int model, const std::string& device, std::string& error) {
  return HamlibPtt::Open(model, device, error);
}

std::unique_ptr<Cat> OpenRigCat(int model, const std::string& device, std::string& error) {
  return HamlibPtt::OpenCat(model, device, error);
}

}  // namespace

}  // namespace platform::host

// C linkage keeps the symbol unmangled, so a lookup by kHamlibModuleTable finds it.
extern "C" __attribute__((visibility("default"))) const platform::host::HamlibModule veltanorisk_hamlib_module = {
    platform::host::kModuleBuild, &platform::host::OpenRigPtt, &platform::host::OpenRigCat};
