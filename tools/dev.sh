#!/usr/bin/env bash
# One entry point for players, authors and CI on Debian 12:
#   tools/dev.sh demo [engine options]   install what is missing, build, run samples/demo
#   tools/dev.sh test                    install what is missing, build with ASan+UBSan, run the whole suite
#   tools/dev.sh build                   optimised build only (build/release)
#   tools/dev.sh bench                   optimised build with the benchmarks (build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian packages, one list per purpose; only missing ones are installed. `demo` and `build` install the first
# two, `test` and `bench` all three.
BUILD_PACKAGES=( # compiler, build tools and the libraries' development files
  build-essential cmake ninja-build pkg-config git ccache
  libsdl2-dev libgl-dev libegl-dev libfreetype-dev libfontconfig-dev
  libssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbis-dev libtheora-dev
  liblua5.1-0-dev libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)
RUN_PACKAGES=( # what a game needs at run time beyond the libraries
  fonts-dejavu-core lua-socket xdg-utils
  # metric-compatible stand-ins for the Windows faces games name (data/fontalias.conf)
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation2 fonts-vlgothic
)
TEST_PACKAGES=( # the test suite, benchmarks, fuzz targets and the outside oracles the tests compare against
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  python3 python3-png python3-psd-tools libjpeg-turbo-progs netpbm imagemagick golang-1.19-src
  sox vorbis-tools ffmpeg
  xvfb x11-apps xauth libc-bin xdotool # xdotool: playing a game under Xvfb by hand (README, Input)
)

ensure_packages() { # package names...
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

configure_and_build() { # dir, cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(jobs)"
}

cmd=${1:-}
[ $# -gt 0 ] && shift
case "$cmd" in
  demo)
    ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
    configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINTA_TESTS=OFF
    exec build/release/bin/orvinta -game samples/demo "$@"
    ;;
  build)
    ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
    configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINTA_TESTS=OFF
    ;;
  test)
    ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINTA_SANITIZE=ON -DORVINTA_TESTS=ON
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    ctest --test-dir build/test --output-on-failure -j "$(jobs)" "$@"
    ;;
  bench)
    ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release -DORVINTA_TESTS=OFF -DORVINTA_BENCH=ON
    echo "Benchmarks are in build/bench/bin/bench_*"
    ;;
  *)
    echo "usage: tools/dev.sh demo|test|build|bench [args]" >&2
    exit 2
    ;;
esac
