#!/usr/bin/env bash
# One entry point for players, authors and CI on Debian 12:
#   tools/dev.sh demo [engine options]   install what is missing, build, run samples/demo
#   tools/dev.sh test                    install what is missing, build with ASan+UBSan, run the whole suite
#   tools/dev.sh build                   optimised build only (build/release)
#   tools/dev.sh bench                   optimised build with the benchmarks (build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."

# Everything the build, the tests and their outside oracles need. Only missing packages are installed.
PACKAGES=(
  build-essential cmake ninja-build pkg-config git ccache
  libsdl2-dev libgl-dev libegl-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libssl-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbis-dev libtheora-dev
  liblua5.1-0-dev lua-socket
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  python3 python3-png python3-psd-tools libjpeg-turbo-progs netpbm imagemagick golang-1.19-src
  xvfb x11-apps xauth libc-bin
  # run time: metric-compatible stand-ins for the Windows faces games name (data/fontalias.conf)
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation2 fonts-vlgothic
)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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
    ensure_packages
    configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINTA_TESTS=OFF
    exec build/release/bin/orvinta -game samples/demo "$@"
    ;;
  build)
    ensure_packages
    configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINTA_TESTS=OFF
    ;;
  test)
    ensure_packages
    configure_and_build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVINTA_SANITIZE=ON -DORVINTA_TESTS=ON
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    ctest --test-dir build/test --output-on-failure -j "$(jobs)" "$@"
    ;;
  bench)
    ensure_packages
    configure_and_build build/bench -DCMAKE_BUILD_TYPE=Release -DORVINTA_TESTS=OFF -DORVINTA_BENCH=ON
    echo "Benchmarks are in build/bench/bin/bench_*"
    ;;
  *)
    echo "usage: tools/dev.sh demo|test|build|bench [args]" >&2
    exit 2
    ;;
esac
