/*
 * Maps small handles to POSIX descriptors and reports failures as the terminal's error numbers.
 * Open resolves the name, refuses a file already held and enters it in the table; the other calls
 * look the handle up there and check its mode. Read and Eof share one buffer filled by Fill, while
 * Write passes bytes straight to the system. Close finishes the file and drops its entry.
 */
#include "platform/file_table.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

int ErrnoToError(int err) {
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case EISDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return kErrBadFileName;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return kErrPermissionDenied;
    case ENOTDIR:
      return kErrPathNotFound;
    case EIO:
      return kErrDeviceIo;
    case ENXIO:
    case ENODEV:
      return kErrDiskNotReady;
    case EMFILE:
    case ENFILE:
      return 67;  // too many files
    default:
      return kErrPathAccess;
  }
}

std::string FileTable::PathOf(std::string_view name) const {
  std::string n(name);
  // An absolute name bypasses the folder.
  if (!n.empty() && n[0] == '/') return n;
  if (folder_.empty() || folder_ == ".") return n;
  return folder_ + "/" + n;
}

bool FileTable::IsOpen(std::string_view name) const {
  char resolved[PATH_MAX];
  const std::string path = PathOf(name);
  // Resolving links and dots makes two spellings of one file compare equal. realpath fails for a
  // file that does not exist yet, and then the plain path is compared.
  const std::string canonical = realpath(path.c_str(), resolved) ? resolved : path;
  for (const auto& [h, f] : files_) {
    char other[PATH_MAX];
    const std::string o = realpath(f.path.c_str(), other) ? other : f.path;
    if (o == canonical) return true;
  }
  return false;
}

int FileTable::Open(std::string_view name, FileMode mode, int& handle) {
  // The system call would take a name only up to its first zero byte and so open another file.
  if (name.empty() || name.find('\0') != std::string_view::npos || name.size() > 255)
    return kErrBadFileName;
  // This must come before the open, as O_TRUNC would already have emptied a file held under
  // another handle.
  if (IsOpen(name)) return kErrFileAlreadyOpen;
  const std::string path = PathOf(name);
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::Input:
      flags |= O_RDONLY;
      break;
    case FileMode::Output:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case FileMode::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  // A missing folder on the way is "path not found", not "file not found".
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    const int err = errno;
    // With O_CREAT a missing file is created, so ENOENT here points to the path leading to it.
    if (err == ENOENT && mode != FileMode::Input) return kErrPathNotFound;
    if (err == ENOENT) {
      const auto slash = path.rfind('/');
      if (slash != std::string::npos && slash > 0) {
        struct stat st {};
        if (::stat(path.substr(0, slash).c_str(), &st) != 0) return kErrPathNotFound;
      }
    }
    return ErrnoToError(err);
  }
  struct stat st {};
  // Opening a directory for reading succeeds on POSIX, so it has to be caught after the open.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kErrBadFileName;
  }
  // Numbers only go up and are not reused after Close, so an old handle does not reach a newer
  // file.
  handle = next_++;
  OpenFile f;
  f.fd = fd;
  f.mode = mode;
  f.path = path;
  files_.emplace(handle, std::move(f));
  return kOk;
}

int FileTable::Fill(OpenFile& f) {
  if (f.pos < f.buffer.size()) return kOk;
  // The end is remembered: bytes added to the file later are not seen through this handle.
  if (f.eof) return kErrInputPastEnd;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(f.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A failed read is not the end: it is reported, and the next read
    // tries again.
    if (n < 0) return ErrnoToError(errno);
    if (n == 0) {
      f.eof = true;
      return kErrInputPastEnd;
    }
    // Reached only when every buffered byte has been taken, so replacing the buffer loses nothing.
    f.buffer.assign(chunk, static_cast<size_t>(n));
    f.pos = 0;
    return kOk;
  }
}

int FileTable::Read(int handle, std::uint8_t& byte) {
  auto it = files_.find(handle);
  if (it == files_.end()) return kErrBadFileNumber;
  OpenFile& f = it->second;
  if (f.mode != FileMode::Input) return kErrBadFileNumber;
  if (const int error = Fill(f); error != kOk) return error;
  byte = static_cast<std::uint8_t>(f.buffer[f.pos++]);
  return kOk;
}

bool FileTable::Eof(int handle) {
  auto it = files_.find(handle);
  if (it == files_.end()) return true;
  // May read ahead, but the bytes stay buffered for Read. A failed read is not the end, so the
  // answer is false and the next Read tries again.
  return Fill(it->second) == kErrInputPastEnd;
}

int FileTable::Write(int handle, std::string_view bytes) {
  auto it = files_.find(handle);
  if (it == files_.end()) return kErrBadFileNumber;
  OpenFile& f = it->second;
  if (f.mode == FileMode::Input) return kErrBadFileNumber;
  while (!bytes.empty()) {
    const ssize_t n = ::write(f.fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoToError(errno);
    if (n == 0) return kErrDiskFull;
    // The system may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return kOk;
}

int FileTable::AppendRecord(int handle, std::string_view record) {
  auto it = files_.find(handle);
  if (it == files_.end() || it->second.mode != FileMode::Append) return kErrBadFileNumber;
  const int fd = it->second.fd;
  struct stat st {};
  // The length is taken before writing, as it is the point the file is cut back to on failure.
  if (::fstat(fd, &st) != 0) return ErrnoToError(errno);
  int error = Write(handle, record);
  if (error == kOk && ::fsync(fd) != 0) error = ErrnoToError(errno);
  if (error != kOk) {
    // What a full disk let through is taken back: a reader of the file
    // must never meet half a record.
    while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
    }
    ::fsync(fd);
  }
  return error;
}

int FileTable::Close(int handle) {
  auto it = files_.find(handle);
  // Closing an unknown or already closed handle succeeds.
  if (it == files_.end()) return kOk;
  int error = kOk;
  // The end byte needs the descriptor still open; files in Append mode get none.
  if (it->second.mode == FileMode::Output) error = Write(handle, "\x1A");
  // The first error is the one reported. The entry is erased even when closing fails, which also
  // lets the loop in CloseAll end.
  if (::close(it->second.fd) != 0 && error == kOk && errno != EINTR) error = ErrnoToError(errno);
  files_.erase(it);
  return error;
}

void FileTable::CloseAll() {
  while (!files_.empty()) Close(files_.begin()->first);
}

}  // namespace platform
