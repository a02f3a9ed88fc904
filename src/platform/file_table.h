// Files of the terminal on a POSIX file system, below one folder.
//
// Handles are small numbers. errno maps to the terminal's error numbers:
// ENOENT 53, a name this program already holds open 55, ENOSPC 61, an
// unusable name 64 (empty, too long, a directory), EACCES/EPERM/EROFS 70,
// a missing folder on the way 76. A file opened for output gets a closing
// byte 26. Reads are buffered, and a read that fails gives its error, not
// the end of the file. Writes go straight to the file so that nothing
// written is lost when the program is stopped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

int ErrnoToError(int err);

class FileTable {
 public:
  explicit FileTable(std::string folder = ".") : folder_(std::move(folder)) {}
  ~FileTable() { CloseAll(); }
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  int Open(std::string_view name, FileMode mode, int& handle);
  int Read(int handle, std::uint8_t& byte);
  bool Eof(int handle);
  int Write(int handle, std::string_view bytes);
  // The record in one write, then fsync; on failure the file is cut back
  // to its length before the write. Append mode only.
  int AppendRecord(int handle, std::string_view record);
  int Close(int handle);
  void CloseAll();
  bool IsOpen(std::string_view name) const;
  std::string PathOf(std::string_view name) const;

 private:
  struct OpenFile {
    int fd = -1;
    FileMode mode = FileMode::Input;
    std::string path;
    std::string buffer;
    size_t pos = 0;
    bool eof = false;
  };
  // Bytes in the buffer: kOk, kErrInputPastEnd at the end, or the error
  // of a failed read.
  int Fill(OpenFile& f);

  std::string folder_;
  std::map<int, OpenFile> files_;
  int next_ = 1;
};

}  // namespace platform
