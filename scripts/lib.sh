# Shared by the scripts: paths, builds, and a private Wine prefix with one
# wineserver and (when asked) one Xvfb, stopped again by hl_stop_session.
HL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HL_JOBS="$(nproc 2>/dev/null || echo 4)"

# hl_build_windows [target...]: the cross build, of the named targets only
# when some are given, else of everything.
hl_build_windows() {
  local dir="$HL_ROOT/build"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$HL_ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$HL_ROOT/cmake/toolchain-mingw32.cmake" >/dev/null
  fi
  local targets=()
  if [ "$#" -gt 0 ]; then targets=(--target "$@"); fi
  cmake --build "$dir" -j "$HL_JOBS" "${targets[@]}" -- --no-print-directory
}

hl_build_native() {
  local dir="$HL_ROOT/build-native"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$HL_ROOT" -B "$dir" -DHL_SANITIZE=ON >/dev/null
  fi
  cmake --build "$dir" -j "$HL_JOBS" -- --no-print-directory
}

# hl_build_bench_windows <target>: a Release cross build of one benchmark in
# build-bench-win, apart from the tests' build; sets HL_BENCH_WIN.
hl_build_bench_windows() {
  HL_BENCH_WIN="$HL_ROOT/build-bench-win"
  if [ ! -f "$HL_BENCH_WIN/CMakeCache.txt" ]; then
    cmake -S "$HL_ROOT" -B "$HL_BENCH_WIN" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$HL_ROOT/cmake/toolchain-mingw32.cmake" >/dev/null
  fi
  cmake --build "$HL_BENCH_WIN" -j "$HL_JOBS" --target "$1" -- --no-print-directory >/dev/null
}

# hl_wine_env <prefix>: environment for a private 32-bit prefix.
hl_wine_env() {
  export WINEPREFIX="$1"
  export WINEARCH=win32
  export WINEDEBUG=-all
  # No shortcut files in the Linux home, and no Mono or Gecko install prompts.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
}

# hl_prefix_fonts: Wine's own fonts (Marlett for the title-bar buttons,
# Tahoma and MS Sans Serif for dialogs) in the prefix's Fonts folder. Debian's
# Wine looks for them in its data folder through the path
# /usr/lib/wine/../../share/wine, which it cannot open as a Windows path, so
# without a copy in the prefix title bars show "0 1 r". Fonts already there
# are kept.
hl_prefix_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [ -d /usr/share/wine/fonts ] || return 0
  mkdir -p "$fonts"
  cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
}

# hl_start_wine: initialise the prefix if needed and keep one server alive;
# fails, saying why, when either does not come about.
hl_start_wine() {
  mkdir -p "$WINEPREFIX"
  # Start the persistent server first: a server left over from wineboot would
  # make "wineserver -p" fail, and every later process would start its own.
  if ! wineserver -p; then
    echo "error: no wineserver could be started for $WINEPREFIX" >&2
    return 1
  fi
  HL_WINE_STARTED=1
  if [ ! -f "$WINEPREFIX/.hourloom-ready" ]; then
    if ! wineboot -i >/dev/null 2>&1; then
      echo "error: wineboot could not set up the prefix $WINEPREFIX" >&2
      return 1
    fi
    # Every program runs in one Wine virtual desktop: Windows-style frames and
    # focus, and a tray that answers at once (on a bare X server, adding and
    # removing a tray icon waits seconds for a tray that is not there).
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    # The desktop that wineboot started predates that setting: end it and
    # everything else of the boot, so the desktop comes up with the setting.
    wineserver -k
    wineserver -w
    if ! wineserver -p; then
      echo "error: the wineserver for $WINEPREFIX could not be started again after its set-up" >&2
      return 1
    fi
    touch "$WINEPREFIX/.hourloom-ready"
  fi
  hl_prefix_fonts
}

# hl_start_xvfb [first]: a private display on the first free number from
# `first` (90 unless given). Another run may take a number between the look
# and the start; then this Xvfb ends at once, and the next number is tried.
# Fails, saying why, when no display of its own comes up.
hl_start_xvfb() {
  local n="${1:-90}" tries i
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    HL_XVFB_PID=$!
    for i in $(seq 1 200); do
      [ -e "/tmp/.X11-unix/X${n}" ] && [ -e "/tmp/.X${n}-lock" ] && break
      kill -0 "$HL_XVFB_PID" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$HL_XVFB_PID" 2>/dev/null &&
      [ "$(tr -d ' \n' <"/tmp/.X${n}-lock" 2>/dev/null)" = "$HL_XVFB_PID" ] &&
      [ -e "/tmp/.X11-unix/X${n}" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$HL_XVFB_PID" 2>/dev/null || true
    wait "$HL_XVFB_PID" 2>/dev/null || true
    HL_XVFB_PID=""
    n=$((n + 1))
  done
  echo "error: no display of its own could be started (tried up to :$n)" >&2
  return 1
}

# hl_keep_desktop <keep_desktop.exe>: start the virtual desktop once and keep
# it for the run (its start takes seconds, and it would otherwise end and start
# again with every test program). Fails, saying so, when it does not come up.
hl_keep_desktop() {
  local ready="$WINEPREFIX/drive_c/keep-desktop.ready"
  rm -f "$ready"
  wine "$1" 'C:\keep-desktop.ready' >/dev/null 2>&1 &
  HL_DESKTOP_PID=$!
  local i
  for i in $(seq 1 600); do
    [ -e "$ready" ] && return 0
    kill -0 "$HL_DESKTOP_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "error: the Wine desktop of $WINEPREFIX did not start within 60 s" >&2
  return 1
}

# hl_check_session: the session's display, wineserver and desktop are all
# still there; otherwise says which is missing and fails. A test run on
# without them would type into another run's display, or start a server and
# a desktop of its own that the next test does not find.
hl_check_session() {
  local missing=()
  if [ -z "${HL_XVFB_PID:-}" ] || ! kill -0 "$HL_XVFB_PID" 2>/dev/null ||
    ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    missing+=("the display ${DISPLAY:-(none)}")
  fi
  if [ -z "${HL_WINE_STARTED:-}" ] || ! hl_wineserver_running; then
    missing+=("the wineserver of $WINEPREFIX")
  fi
  if [ -z "${HL_DESKTOP_PID:-}" ] || ! kill -0 "$HL_DESKTOP_PID" 2>/dev/null; then
    missing+=("the Wine desktop")
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "error: the session is not whole, missing: $(IFS=,; echo "${missing[*]}")" >&2
    return 1
  fi
}

# hl_wineserver_running: a wineserver process of this prefix runs.
hl_wineserver_running() {
  local proc
  for proc in /proc/[0-9]*; do
    case "$(cat "$proc/comm" 2>/dev/null)" in wineserver*) ;; *) continue ;; esac
    { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

hl_stop_session() {
  if [ -n "${HL_DESKTOP_PID:-}" ]; then kill "$HL_DESKTOP_PID" 2>/dev/null || true; fi
  if [ -n "${HL_WINE_STARTED:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "${HL_XVFB_PID:-}" ]; then kill "$HL_XVFB_PID" 2>/dev/null || true; wait "$HL_XVFB_PID" 2>/dev/null || true; fi
}
