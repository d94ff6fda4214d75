#!/usr/bin/env bash
# Installs what is missing, builds, then starts the demo (./dev.sh demo) or runs every test
# (./dev.sh test). A second run installs nothing and rebuilds only what changed.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core fonts-dejavu-extra
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-private-dev nlohmann-json3-dev libpng-dev libgif-dev
  libwebp-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
  libcli11-dev
  qt6-tools-dev libqt6uitools6 qt6-declarative-dev qt6-declarative-dev-tools qml6-module-qtquick
  qml6-module-qtqml-workerscript
  xvfb xauth python3 file dpkg-dev
  pybind11-dev python3-dev python3-numpy python3-pytest
  clang libclang-rt-14-dev
  emscripten chromium chromium-driver python3-selenium node-typescript
  libcairo2-dev
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTLUME_WERROR=$werror
  fi
  cmake --build build
}

case "${1:-}" in
  demo)
    install_missing
    build
    # Qt aborts without a display; say what to do instead.
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
      echo "no display: run it under xvfb-run ./dev.sh demo, or set QT_QPA_PLATFORM=offscreen" >&2
      exit 1
    fi
    exec ./build/Main/dotlume-demo
    ;;
  test)
    install_missing
    build
    ctest --test-dir build --output-on-failure -j"$(nproc)"
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
