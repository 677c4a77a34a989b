# Shared by scripts/run and scripts/test.

ORVANTA_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libgtest-dev libgmock-dev
  libsqlite3-dev sqlite3
  libcurl4-openssl-dev libcpp-httplib-dev openssl
  stockfish pgn-extract valgrind
  xvfb xauth
  fonts-dejavu-core fonts-freefont-ttf fonts-noto-core fonts-symbola
)

orvanta_install_packages() {
  local missing=()
  for p in "${ORVANTA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

orvanta_build() {
  if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build build -j "$(nproc)"
}

# Only scripts/fuzz needs these: clang with libFuzzer's runtime.
ORVANTA_FUZZ_PACKAGES=(clang libclang-rt-dev ccache)

orvanta_install_fuzz_packages() {
  local saved=("${ORVANTA_PACKAGES[@]}")
  ORVANTA_PACKAGES=("${ORVANTA_FUZZ_PACKAGES[@]}")
  orvanta_install_packages
  ORVANTA_PACKAGES=("${saved[@]}")
}
