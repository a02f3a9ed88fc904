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

packages=(g++ cmake make libncurses-dev libgtest-dev pkg-config tmux man-db groff sox ser2net libsndfile1-dev libasound2-dev libhamlib-dev libhamlib-utils picocom)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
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
    cd "$root/build"
    ctest --output-on-failure -j "$(nproc)"
    ;;
  test-sanitize)
    install_missing
    build "$root/build-sanitize" -DRTTY_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
    cd "$root/build-sanitize"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)"
    ;;
  *)
    echo "usage: ./build.sh run | test | test-sanitize" >&2
    exit 2
    ;;
esac
