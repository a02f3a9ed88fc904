// The printer ports LPT1:-LPT3: on the host.
//
// Each port maps to a device or file path given on the command line, or
// by default to the file LPT1.PRN (LPT2.PRN, LPT3.PRN) in the current
// folder, always appended to. A given path is opened at once; the default
// file only when the first byte is printed, so that a station folder gets
// no empty printer files. The device is opened without blocking, so a
// printer that is off or a full pipe answers with an error number at once
// instead of stopping the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::host {

class PrinterPorts {
 public:
  // paths: LPT1..LPT3; an empty path means the default file in folder.
  explicit PrinterPorts(std::array<std::string, 3> paths, std::string folder = ".")
      : paths_(std::move(paths)), folder_(std::move(folder)) {}
  ~PrinterPorts() { Close(); }
  PrinterPorts(const PrinterPorts&) = delete;
  PrinterPorts& operator=(const PrinterPorts&) = delete;

  // Open "LPT1:".."LPT3:" (any case, colon optional); 64 for another name,
  // the mapped errno when the path cannot be opened.
  int Open(std::string_view device);
  // One byte; 52 when not open, 24 when the device cannot take it now, the
  // mapped errno when the default file cannot be created.
  int Write(std::uint8_t byte);
  void Close();
  // The path a device name maps to, or empty for an unknown name.
  std::string PathOf(std::string_view device) const;

 private:
  int OpenPath();

  std::array<std::string, 3> paths_;
  std::string folder_;
  std::string path_;  // of the port open, or empty
  int fd_ = -1;
};

}  // namespace platform::host
