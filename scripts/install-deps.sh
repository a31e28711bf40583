#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need.
# Idempotent: does nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git clang-format python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev libssl-dev
  libstb-dev libtweeny-dev nlohmann-json3-dev zlib1g-dev libwebp-dev libopusenc-dev
  fonts-dejavu-core fonts-droid-fallback
  openjdk-17-jdk-headless
  xvfb xauth
  # the libFuzzer targets (scripts/fuzz.sh)
  clang libclang-rt-14-dev
)
# The game service (service/): Asio and Beast from Boost (header-only; Debian 12's default Boost, 1.74,
# which the web build's fonttools needs too: the 1.81 headers would remove it), libpq for PostgreSQL, and a
# PostgreSQL server that the service tests and benchmarks start themselves (initdb in a temporary folder).
packages+=(libboost-dev libpq-dev postgresql-15)
# The desktop package (scripts/package.sh: cpack reads the program with file and dpkg-shlibdeps) and the
# check of its menu entry.
packages+=(dpkg-dev file desktop-file-utils)
# The browser build and its end-to-end test in headless Chromium (the last step of scripts/test.sh).
packages+=(emscripten node-acorn fonttools chromium)
if ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
