/*
 * Finds a module in one of two folders worked out from the running program's path, loads it and
 * returns its table. LoadModuleTable goes from the path to dlopen, dlsym and the build check, and
 * a failure at each step returns null with its own reason in error. The table is read as a pointer
 * to a string before its real type matters, so the build must stay its first member.
 */
#include "platform/host/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform::host {

namespace {

// "/usr/bin/prog" gives "/usr/bin", "/prog" gives "/" and a bare "prog" gives ".".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string ThisProgram() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the length it returns.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string ModuleDirBesideProgram(const std::string& exe) { return Folder(exe); }

std::string ModuleDirInstalled(const std::string& exe) {
  const std::string dir = RTTY_MODULE_DIR_FROM_BIN;
  return dir.front() == '/' ? dir : Folder(exe) + "/" + dir;
}

const void* LoadModuleTable(const std::string& file, const char* entry, std::string& error) {
  const std::string exe = ThisProgram();
  if (exe.empty()) {
    error = "cannot find the program's own file to look for " + file + " beside it";
    return nullptr;
  }
  // A module already loaded is found again by the loader (a count goes
  // up); it is never unloaded, since objects made by its code live until
  // the program ends.
  void* handle = nullptr;
  std::string tried;
  for (const std::string& dir : {ModuleDirBesideProgram(exe), ModuleDirInstalled(exe)}) {
    const std::string path = dir + "/" + file;
    tried += (tried.empty() ? "" : " or ") + path;
    // Only an absent file moves the search on; one that is there but fails to load ends it, so its
    // reason is not hidden by the next folder.
    if (access(path.c_str(), F_OK) != 0) continue;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      error = "cannot load " + path + ": " + (why ? why : "unknown reason");
      return nullptr;
    }
    break;
  }
  if (handle == nullptr) {
    error = "the module " + file + " is not installed (no " + tried + ")";
    return nullptr;
  }
  const void* table = dlsym(handle, entry);
  if (table == nullptr) {
    error = file + " is not a module of this program (it has no " + entry + ")";
    return nullptr;
  }
  // Every table begins with the build its module comes from.
  const char* build = *static_cast<const char* const*>(table);
  // The text is compared, not the pointers: the module carries its own copy of the string.
  if (build == nullptr || std::strcmp(build, kModuleBuild) != 0) {
    error = file + " comes from another build (" + (build ? build : "?") + ", not " + kModuleBuild +
            "): install the program and its modules together";
    return nullptr;
  }
  return table;
}

}  // namespace platform::host
