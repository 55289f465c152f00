#!/usr/bin/env bash
# Takes the README's pictures from real runs: xterm windows on a virtual X display (Xvfb), keys typed
# with xdotool, each window captured with ImageMagick's import.
#
#   ordinary-run.png    an ordinary run: the three messages, a key at each wait, exit status 0
#   interrupt-path.png  a second xterm sends pkill -INT to the run on the first one's terminal, as
#                       `tty` names it there, while main waits: the handler's message comes from
#                       the platform thread without a key, and the raise finds the default:
#                       exit status 3
#
# Each run is typed as the README writes it, build-release/interrupt-demo, and its exit status
# shown by a command of its own afterwards.
#
#   scripts/screenshots.sh [OUTPUT_DIR]     (default docs/images; builds the release preset)
#
# It needs no terminal and no standard input of its own: the program runs in the xterm's terminal.
# Each key goes in only while a wait has the terminal switched (no echo) and the bytes written so
# far show that the wait is the expected one, so that no key is echoed or taken by the wrong wait.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/screenshots.sh [OUTPUT_DIR]
Takes the README's pictures, ordinary-run.png and interrupt-path.png, from real runs of the
release build in xterm windows on a virtual X display, into OUTPUT_DIR (default docs/images).
Needs Xvfb, xterm, xdotool and ImageMagick.

  --help  show this help and exit
USAGE
}

case $# in
  0) ;;
  1)
    case $1 in
      --help) usage; exit 0 ;;
      -*) echo "screenshots: unknown option '$1'" >&2; usage >&2; exit 2 ;;
    esac
    ;;
  *) echo "screenshots: one output directory at most" >&2; usage >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$PWD
out=$(realpath -m "${1:-$root/docs/images}")

for tool in Xvfb xterm xdotool import stty; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshots: $tool is not installed (apt-get install xvfb xterm xdotool imagemagick)" >&2
    exit 1
  fi
done

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=$root/build-release
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "screenshots: $*" >&2
  exit 1
}

# Polls a condition, given as a command, for up to 20 seconds.
await() {
  local what=$1
  shift
  for _ in $(seq 400); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  fail "gave up waiting for $what"
}

# A display of its own, so that nothing else on the machine shows up in a picture.
Xvfb -displayfd 3 -screen 0 1280x720x24 -wr -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
await "the X server" test -s "$work/display"
export DISPLAY=:$(cat "$work/display")

# Per terminal, by name: the xterm's process, its window, the shell in it and its terminal device.
declare -A xterm_pid window shell tty

# Opens an xterm at the given geometry (columns x rows + x + y) running an interactive shell with a
# plain prompt and the program on its path, and waits for the prompt. Everything the terminal
# receives is logged, so that the script can check what it showed.
open_terminal() {
  local name=$1 geometry=$2
  rm -f "$work/$name.log"
  env -i HOME="$work" PATH="/usr/bin:/bin" DISPLAY="$DISPLAY" LANG=C.UTF-8 PS1='$ ' \
    HISTFILE=/dev/null TERM=xterm \
    xterm -geometry "$geometry" -fa 'DejaVu Sans Mono' -fs 13 -bg '#1d1f21' -fg '#e8e8e8' \
    -cr '#e8e8e8' -b 12 +sb -title "$name" -l -lf "$work/$name.log" \
    -e bash --norc --noprofile -i </dev/null >/dev/null 2>&1 &
  xterm_pid[$name]=$!
  pids+=($!)
  window[$name]=$(xdotool search --sync --pid "${xterm_pid[$name]}" | head -n 1)
  await "the shell in $name" has_child "${xterm_pid[$name]}"
  shell[$name]=$(pgrep -P "${xterm_pid[$name]}" | head -n 1)
  tty[$name]=$(readlink "/proc/${shell[$name]}/fd/0")
  await "the prompt in $name" reading_keys "${tty[$name]}"
}

has_child() { pgrep -P "$1" >/dev/null; }
# The line editor, or a key wait, has the terminal out of its canonical mode.
reading_keys() { stty -F "$1" -a 2>/dev/null | grep -qw -- -icanon; }
# A key wait switches echo off. (So does the shell's line editor: this is asked only while the
# program runs.)
waiting() { stty -F "$1" -a 2>/dev/null | grep -qw -- -echo; }
# Bytes the process has written so far: its messages, and the few bytes of the runtime's pipe.
written() { sed -n 's/^wchar: //p' "/proc/$1/io" 2>/dev/null || echo 0; }
at_least_written() { (($(written "$1") >= $2)); }
gone() { ! kill -0 "$1" 2>/dev/null; }
logged() { grep -qF -- "$2" "$work/$1.log"; }
is_program() { [[ $(readlink "/proc/$1/exe" 2>/dev/null) == "$bin/interrupt-demo" ]]; }

type_line() {
  xdotool windowfocus --sync "${window[$1]}"
  xdotool type --delay 30 -- "$2"
  xdotool key Return
}

press_key() {
  xdotool windowfocus --sync "${window[$1]}"
  xdotool key space
}

# Types the command into the named terminal and prints the process id of the program it starts.
start_program() {
  type_line "$1" 'build-release/interrupt-demo'
  local pid=
  for _ in $(seq 400); do
    pid=$(pgrep -P "${shell[$1]}" | head -n 1) || true
    if [[ -n $pid ]] && is_program "$pid"; then
      echo "$pid"
      return 0
    fi
    sleep 0.05
  done
  fail "the program did not start"
}

# Waits for a key wait that began after the process had written the given number of bytes.
await_wait() {
  local name=$1 pid=$2 bytes=$3
  await "$bytes bytes written" at_least_written "$pid" "$bytes"
  await "a key wait" waiting "${tty[$name]}"
}

# Waits for the program's end and the shell's prompt, shows the exit status with a command of its
# own, and checks that the terminal showed the handler message and the announcement as often as
# given.
await_end() {
  local name=$1 pid=$2 status=$3 handlers=$4 announcements=$5
  await "the program's end" gone "$pid"
  await "the prompt in $name" reading_keys "${tty[$name]}"
  type_line "$name" 'echo "exit status $?"'
  await "exit status $status" logged "$name" "exit status $status"
  await "the prompt in $name" reading_keys "${tty[$name]}"
  local shown
  shown="$(grep -c 'In velmor! ' "$work/$name.log") $(grep -c 'Ereignis wird ausgeloest: ' "$work/$name.log")"
  [[ $shown == "$handlers $announcements" ]] ||
    fail "$name showed the handler message and the announcement $shown times, not $handlers $announcements"
}

# Captures the screen's area that holds the named windows.
capture() {
  local file=$1 name left=100000 top=100000 right=0 bottom=0 x y w h
  shift
  for name in "$@"; do
    eval "$(xdotool getwindowgeometry --shell "${window[$name]}" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    x=$X y=$Y w=$WIDTH h=$HEIGHT
    ((x < left)) && left=$x
    ((y < top)) && top=$y
    ((x + w > right)) && right=$((x + w))
    ((y + h > bottom)) && bottom=$((y + h))
  done
  sleep 0.5  # the terminals draw what they have read
  import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$file"
  echo "screenshots: $file"
}

# Ends the named xterms, and forgets them, so that the cleanup signals no process of that id later.
close_terminals() {
  local name pid kept
  for name in "$@"; do
    kill "${xterm_pid[$name]}"
    wait "${xterm_pid[$name]}" 2>/dev/null || true
    kept=()
    for pid in "${pids[@]}"; do
      if [[ $pid != "${xterm_pid[$name]}" ]]; then kept+=("$pid"); fi
    done
    pids=("${kept[@]}")
  done
}

handler=37 announcement=51

# An ordinary run: a key at each of the three waits.
open_terminal demo 52x18+0+0
program=$(start_program demo)
for bytes in $handler $((handler + announcement)) $((2 * handler + announcement)); do
  await_wait demo "$program" "$bytes"
  press_key demo
done
await_end demo "$program" 0 2 1
capture "$out/ordinary-run.png" demo
close_terminals demo

# The interrupt path: `tty` names the first terminal; a key at the direct call's wait; then, while
# main waits after the announcement, pkill -INT from a second terminal to the run on the first
# one's terminal; the handler's message appears without a key, and the key that ends main's wait
# lets the raise find the default.
open_terminal demo 52x20+0+0
open_terminal outside 40x20+0+0
eval "$(xdotool getwindowgeometry --shell "${window[demo]}" | grep -E '^WIDTH=')"
xdotool windowmove --sync "${window[outside]}" $((WIDTH + 10)) 0
type_line demo tty
await "tty's answer" logged demo "${tty[demo]}"
await "the prompt in demo" reading_keys "${tty[demo]}"
program=$(start_program demo)
await_wait demo "$program" $handler
press_key demo
await_wait demo "$program" $((handler + announcement))
type_line outside "pkill -INT -t ${tty[demo]#/dev/} -x interrupt-demo"
await "the handler's message" at_least_written "$program" $((2 * handler + announcement))
await "the prompt in outside" reading_keys "${tty[outside]}"
press_key demo
await_end demo "$program" 3 2 1
capture "$out/interrupt-path.png" demo outside
close_terminals demo outside
