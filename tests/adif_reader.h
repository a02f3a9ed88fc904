// What an ADIF reader of other hands finds in a file: the npm package
// adif-parser-ts, run by node through tests/adif_reader/read.js (see
// there for what it prints and the rules it holds each value to).
//
// build.sh installs node and the package into the build folder. When a
// build was made without it, the first reading installs the package there
// itself (npm, under a lock, as parallel tests may ask at once); only when
// node or npm cannot be had at all does a reading come back unavailable,
// and the test skips saying so.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace rtty::testing {

struct AdifReading {
  bool available = false;
  std::string why;                    // when not available
  int status = -1;                    // 0 read and valid, 1 unreadable, 2 a value breaks a rule
  std::string header;                 // the header's fields as JSON
  std::vector<std::string> records;   // one JSON object a record
  std::vector<std::string> problems;  // "unreadable: ..." and "invalid: ..." lines
};

namespace adif_reader_detail {

inline bool Runs(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool Installed(const std::filesystem::path& dir) {
  return std::filesystem::exists(dir / "node_modules" / "adif-parser-ts" / "package.json");
}

// The package in dir, installed now when it is not there yet.
inline bool EnsurePackage(const std::filesystem::path& dir) {
  if (Installed(dir)) return true;
  if (!Runs("command -v npm")) return false;
  std::filesystem::create_directories(dir);
  const int lock = open((dir.string() + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  if (!Installed(dir)) {
    std::filesystem::copy_file(std::filesystem::path(RTTY_SOURCE_DIR) / "tests/adif_reader/package.json",
                               dir / "package.json", std::filesystem::copy_options::overwrite_existing);
    Runs("npm install --prefix '" + dir.string() + "' --no-audit --no-fund");
  }
  if (lock >= 0) close(lock);
  return Installed(dir);
}

}  // namespace adif_reader_detail

inline AdifReading ReadAdif(const std::string& file) {
  namespace d = adif_reader_detail;
  AdifReading r;
  const std::filesystem::path dir = RTTY_ADIF_READER_DIR;
  if (!d::Runs("command -v node")) {
    r.why = "node is not on this machine (./build.sh installs it): the ADIF is not read back";
    return r;
  }
  if (!d::EnsurePackage(dir)) {
    r.why = "adif-parser-ts could not be installed into " + dir.string() + " (npm missing or offline)";
    return r;
  }
  r.available = true;
  const std::string command = "NODE_PATH='" + (dir / "node_modules").string() + "' node '" + RTTY_SOURCE_DIR +
                              "/tests/adif_reader/read.js' '" + file + "' 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return r;
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  const int raw = pclose(out);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.rfind("header ", 0) == 0) {
      r.header = line.substr(7);
    } else if (line.rfind("{", 0) == 0) {
      r.records.push_back(line);
    } else if (!line.empty()) {
      r.problems.push_back(line);
    }
  }
  return r;
}

}  // namespace rtty::testing
