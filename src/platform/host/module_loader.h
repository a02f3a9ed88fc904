// Parts of the program that need a library most runs never use (ALSA,
// libsndfile, hamlib, xmlrpc-c) are modules, loaded the first time a run
// asks for one, so that the terminal on a serial port or the simulated
// line neither maps those libraries nor needs them installed.
//
// A module is looked for in two places only, both found from the
// program's own file (/proc/self/exe), never from the environment or the
// current folder: beside the program (a build tree), then in the
// program's library folder as installed (kModuleDirFromBin, relative to
// the program's folder). It is loaded once, with every symbol bound at
// once, and stays for the life of the process. The module's code calls
// back into the program's own (the line base, the PTT watchdog, the code
// page, the clock), which the program exports to it, so there is one copy
// of every state they share.
//
// A module publishes one table, a C symbol, whose first member is the
// build it comes from (kModuleBuild); a module of another build is
// refused rather than trusted with this program's objects.
#pragma once

#include <string>

namespace platform::host {

// The build a module must come from: the program's version and compiler.
inline constexpr const char* kModuleBuild = RTTY_MODULE_BUILD;

// The table named entry in the module file (as "veltanorisk-sound.so"),
// loaded if it is not yet; null with a reason in error (the module is not
// installed, a library it needs is missing, it is of another build).
const void* LoadModuleTable(const std::string& file, const char* entry, std::string& error);

// The folders a module is looked for in, in order, for the program at exe.
std::string ModuleDirBesideProgram(const std::string& exe);
std::string ModuleDirInstalled(const std::string& exe);

}  // namespace platform::host
