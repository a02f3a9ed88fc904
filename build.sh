#!/usr/bin/env bash
# Set up, build and run the terminal on a Debian machine.
#
#   ./build.sh run    install what is missing, build, and run the terminal
#                     on the simulated line in examples/station
#   ./build.sh test   install what is missing, build, and run every test
#   ./build.sh test-sanitize   the same tests built with ASan and UBSan
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

packages=(g++ cmake make libncurses-dev libgtest-dev pkg-config tmux man-db groff sox ser2net libsndfile1-dev libasound2-dev libhamlib-dev libhamlib-utils picocom libxmlrpc-c++8-dev tlf python3)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  apt_install "${missing[@]}"
}

apt_install() {  # apt_install PACKAGE...
  local missing=("$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "build.sh: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  elif command -v sudo >/dev/null 2>&1; then
    echo "build.sh: not root, using sudo"
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "build.sh: not root and no sudo: please install ${missing[*]}" >&2
    exit 1
  fi
}

# The tests read the ADIF the terminal writes back with a reader of other
# hands: the npm package pinned in tests/adif_reader/package.json, run by
# node, installed into the build folder. Node and npm come from Debian
# unless a node with its npm is there already (by name, not by package: a
# node from elsewhere brings its own npm, which Debian's would clash with).
# Without them the reading tests skip, saying why.
adif_reader() {  # adif_reader BUILD-DIR
  local dir=$1/adif-reader
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    (apt_install nodejs npm) || echo "build.sh: no node and npm: the ADIF read-back tests will skip" >&2
  fi
  command -v npm >/dev/null 2>&1 || return 0
  mkdir -p "$dir"
  if ! cmp -s "$root/tests/adif_reader/package.json" "$dir/package.json" ||
      [ ! -f "$dir/node_modules/adif-parser-ts/package.json" ]; then
    cp "$root/tests/adif_reader/package.json" "$dir/package.json"
    npm install --prefix "$dir" --no-audit --no-fund --loglevel=error >/dev/null ||
      echo "build.sh: the ADIF reader could not be installed: the ADIF read-back tests will skip" >&2
  fi
}

build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -DRTTY_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

case "${1:-}" in
  run)
    install_missing
    build "$root/build"
    cd "$root/examples/station"
    exec "$root/build/veltanorisk" --com1 sim
    ;;
  test)
    install_missing
    build "$root/build"
    adif_reader "$root/build"
    cd "$root/build"
    ctest --output-on-failure -j "$(nproc)"
    ;;
  test-sanitize)
    install_missing
    build "$root/build-sanitize" -DRTTY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    adif_reader "$root/build-sanitize"
    cd "$root/build-sanitize"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$root/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: ./build.sh run | test | test-sanitize" >&2
    exit 2
    ;;
esac
