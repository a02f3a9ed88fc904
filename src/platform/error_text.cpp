/*
 * Turns an error number into its fixed message through a single switch, with a default so that the
 * caller gets a text whatever the number.
 */
#include "platform/error_text.h"

#include "platform/platform.h"

namespace platform {

std::string ErrorText(int error) {
  switch (error) {
    case kErrIllegalFunctionCall: return "Illegal function call";
    case kErrDeviceTimeout: return "Device Timeout";
    case kErrBadFileNumber: return "Bad file number";
    case kErrFileNotFound: return "File not found";
    case kErrFileAlreadyOpen: return "File already open";
    case kErrDeviceIo: return "Device I/O Error";
    case kErrDiskFull: return "Disk full";
    case kErrInputPastEnd: return "Input past end";
    case kErrBadFileName: return "Bad file name";
    // The same bare number that ErrnoToError returns when the process or the system has run out of
    // file descriptors.
    case 67: return "Too many files";
    case kErrDeviceUnavailable: return "Device Unavailable";
    case kErrCommOverflow: return "Communication buffer overflow";
    case kErrPermissionDenied: return "Permission Denied";
    case kErrDiskNotReady: return "Disk not Ready";
    case kErrPathAccess: return "Path/File Access Error";
    case kErrPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

}  // namespace platform
