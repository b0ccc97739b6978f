# Shared by scripts/run and scripts/test: installs what is missing and builds.
# Quiet when there is nothing to do.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${DORVA_BUILD_DIR:-$ROOT/build}"
export DEBIAN_FRONTEND=noninteractive

BUILD_PACKAGES=(cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webchannel-dev
  libx11-dev libxcb1-dev libxcb-xfixes0-dev libxtst-dev libxrandr-dev libxfixes-dev libatspi2.0-dev nlohmann-json3-dev libasio-dev libgtest-dev libgmock-dev
  libbrotli-dev libcurl4-openssl-dev libssl-dev fonts-dejavu-core)
# The page's texts carry emoji; without a colour emoji font they show as empty boxes.
RUNTIME_PACKAGES=(ca-certificates fonts-noto-color-emoji python3 python3-venv python3-av python3-numpy python3-pocketsphinx pocketsphinx-en-us python3-flask)
TEST_PACKAGES=(clang-format openssl iproute2 util-linux xvfb xdotool xclip dbus-daemon dbus-bin python3-dbus python3-gi at-spi2-core x11-utils x11-xserver-utils x11-xkb-utils trayer flite ffmpeg sox openbox fluxbox i3-wm xcompmgr imagemagick tk xterm lxterminal stterm emacs-gtk)
# The demonstration: a virtual display, spoken audio, a text window, keys, a screenshot.
DEMO_PACKAGES=(xvfb xdotool flite tk imagemagick)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_debian_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  as_root apt-get update -q >/dev/null
  as_root apt-get install -y -q "${missing[@]}" >/dev/null
}

ensure_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    ensure_debian_packages nodejs npm
  fi
}

ensure_npm_packages() {
  ensure_node
  local stamp="$ROOT/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$ROOT/package-lock.json" -nt "$stamp" ]; then
    echo "Installing npm packages"
    (cd "$ROOT" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
}

# The page is built again only when a file it is made of is newer than the
# last build: a build rewrites every file of web/dist, and the program would
# then embed it again.
build_web() {
  local built="$ROOT/web/dist/index.html"
  if [ -f "$built" ] && [ -z "$(find "$ROOT/web" "$ROOT/package-lock.json" -path "$ROOT/web/dist" -prune -o \
    -newer "$built" -print -quit)" ]; then
    return 0
  fi
  (cd "$ROOT" && npx vite build --config web/vite.config.ts --logLevel warn)
}

# A build prints what it compiles, links or generates, and nothing when all is
# up to date: no line per finished target, nor Qt's code generator's step,
# which runs (and finds nothing to do) at every build.
quiet_build() {
  cmake --build "$@" -- --no-print-directory -s | { grep --line-buffered -v '^\[ *[0-9]*%\] Automatic MOC for target ' || true; }
}

build_native() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVA_BUILD_APP=ON -DCMAKE_TARGET_MESSAGES=OFF \
    "$@" >/dev/null
  quiet_build "$BUILD_DIR" -j"$(nproc)"
}

# Only the program, in the same folder as the tests: a folder the tests were
# built in keeps them configured (switching the option off and on again would
# reconfigure and rebuild each time), and a new folder leaves them out.
build_program() {
  local tests=()
  [ -f "$BUILD_DIR/CMakeCache.txt" ] || tests=(-DDORVA_BUILD_TESTS=OFF)
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVA_BUILD_APP=ON -DCMAKE_TARGET_MESSAGES=OFF \
    "${tests[@]}" >/dev/null
  quiet_build "$BUILD_DIR" -j"$(nproc)" --target dorvalint
}

# The test programs that run threads, timers or a task runtime of their own:
# the lock and runtime, the watchdogs and triggers, the paste, the popups and
# their timers, the child processes.
THREADED_TESTS=(common_tests core_fallback_tests desktop_paste_tests desktop_popup_tests desktop_cleanup_tests
  desktop_monitor_tests os_process_test)

# A build of the C++ tests without the Qt program (no web engine) under the
# given sanitizers, in a folder of its own; with target names, only those.
build_sanitized() {
  local sanitizers="$1" dir="$2"
  shift 2
  local targets=()
  [ $# -gt 0 ] && targets=(--target "$@")
  # Unoptimised, with line tables only: the tests run in seconds either way, and
  # compiling at -O0 takes half the time of -O1 (a sanitizer misses nothing for
  # it; the optimiser only removes accesses it would check). A finding still
  # names its file and line. The warnings are the main build's to fail on;
  # another optimisation level only moves the compiler's guesses
  # (-Wmaybe-uninitialized).
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVA_BUILD_APP=OFF -DDORVA_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DDORVA_WARNINGS_AS_ERRORS=OFF \
    -DDORVA_SANITIZE="$sanitizers" -DCMAKE_TARGET_MESSAGES=OFF >/dev/null
  quiet_build "$dir" -j"$(nproc)" "${targets[@]}"
}

# The sanitizers' run-time settings for the tests: a finding fails its test
# with a stack. Every finding so far was mended in our code; none is suppressed.
ASAN_TEST_OPTIONS="check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
UBSAN_TEST_OPTIONS="print_stacktrace=1:halt_on_error=1"

setup_speech_runtime() {
  if [ -x "$ROOT/scripts/setup-speech-runtime" ]; then "$ROOT/scripts/setup-speech-runtime"; fi
}
