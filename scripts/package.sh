#!/usr/bin/env bash
# Builds the release archives and checks them:
#   build-release/packages/interrupt-demo_VERSION_ARCH.deb     the Debian package (release preset)
#   build-win-release/packages/interrupt-demo-VERSION-win32.zip  the .exe files, README.txt and
#                                                                  LICENSE.txt (MinGW-w64 cross build)
# The .deb passes lintian (every finding fixed or overridden in the package with a reason); with
# --install-check, as root, it also installs, runs without a terminal, has its manual pages and its
# documents, and removes without a trace. The .zip holds the console programs and the texts.
# VERSION is the project's, from CMakeLists.txt. The Windows archive is skipped, with a message,
# when the cross compiler is not installed.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: scripts/package.sh [--install-check] [--help]
Builds and checks the release archives: the Debian package in build-release/packages/ and, with
the MinGW-w64 cross compiler, the Windows archive in build-win-release/packages/.

  --install-check  also install the Debian package with dpkg, run it and remove it again
                   (as root; interrupt-demo must not be installed already)
  --help           show this help and exit
USAGE
}

install_check=0
for argument in "$@"; do
  case $argument in
    --install-check) install_check=1 ;;
    --help) usage; exit 0 ;;
    *) echo "package: unknown argument '$argument'" >&2; usage >&2; exit 2 ;;
  esac
done
if [[ $install_check == 1 && $(id -u) != 0 ]]; then
  echo "package: --install-check needs root (dpkg -i)" >&2
  exit 1
fi

cd "$(dirname "$0")/.."
root=$PWD
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

fail() {
  echo "package: $*" >&2
  exit 1
}

work=$(mktemp -d)
installed=0
cleanup() {
  if [[ $installed == 1 ]]; then dpkg -r interrupt-demo >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== package: the Debian package"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
[[ -n $version ]] || fail "no project version in build-release/CMakeCache.txt"
rm -rf build-release/packages
(cd build-release && cpack >/dev/null)
deb=$root/build-release/packages/interrupt-demo_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "cpack made no $deb"
[[ $(dpkg-deb -f "$deb" Package Version) == $'Package: interrupt-demo\nVersion: '"$version" ]] ||
  fail "$deb is not interrupt-demo $version"
echo "package: $deb"
dpkg-deb -c "$deb"

echo "== package: lintian"
echo "package: the package's lintian overrides:"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/lintian/overrides/interrupt-demo
status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>&1 || status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian" || true
[[ $status == 0 ]] || fail "lintian finds errors or warnings in $deb"

if [[ $install_check == 0 ]]; then
  echo "package: install check not asked for (--install-check installs, runs and removes it)"
elif dpkg-query -W -f '${Status}' interrupt-demo 2>/dev/null | grep -q ' installed$'; then
  fail "interrupt-demo is installed already; the check installs and removes it: dpkg -r it first"
else
  echo "== package: install, run, remove"
  installed=1
  dpkg -i "$deb"
  dpkg-query -L interrupt-demo >"$work/files"
  [[ $(command -v interrupt-demo) == /usr/bin/interrupt-demo ]] || fail "no interrupt-demo on the PATH"

  # Without a terminal every wait yields at once; standard output, a file, gets the three messages
  # at the ordinary exit.
  status=0
  setsid -w interrupt-demo </dev/null >"$work/out" 2>"$work/err" || status=$?
  handler=$'\r\n\rIn velmor! \r\n(Taste druecken)\r\n\r\n\r'
  announcement=$'\r\n\rEreignis wird ausgeloest: \r\n(Taste druecken)\r\n\r\n'
  printf '%s' "$handler$announcement$handler" >"$work/expected"
  [[ $status == 0 ]] || fail "the installed program exits with $status without a terminal"
  [[ $(stat -c %s "$work/out") == 125 ]] || fail "the installed program writes $(stat -c %s "$work/out") bytes, not 125"
  cmp -s "$work/out" "$work/expected" || fail "the installed program writes other bytes than the messages"
  [[ ! -s $work/err ]] || fail "the installed program writes to standard error: $(cat "$work/err")"
  echo "package: the installed program runs without a terminal: exit status 0, 125 bytes"
  [[ $(interrupt-demo-keys --version) == "interrupt-demo-keys $version" ]] ||
    fail "the installed interrupt-demo-keys --version does not say $version"
  echo "package: the installed viewer is version $version"

  for program in interrupt-demo interrupt-demo-keys; do
    page=/usr/share/man/man1/$program.1.gz
    [[ -f $page ]] || fail "no manual page $page"
    if command -v man >/dev/null; then
      [[ $(man -w "$program") == "$page" ]] || fail "man -w $program does not find $page"
    fi
    echo "package: manual page $page"
  done
  for document in README.md NEWS copyright; do
    [[ -f /usr/share/doc/interrupt-demo/$document ]] || fail "no /usr/share/doc/interrupt-demo/$document"
  done
  grep -qx 'License: MIT' /usr/share/doc/interrupt-demo/copyright || fail "the copyright file names no MIT licence"
  echo "package: README.md, NEWS and the copyright file in /usr/share/doc/interrupt-demo"

  dpkg -r interrupt-demo
  installed=0
  if dpkg-query -W -f '${Status}' interrupt-demo 2>/dev/null | grep -qv 'not-installed$'; then
    fail "dpkg still knows interrupt-demo after dpkg -r: $(dpkg-query -W -f '${Status}' interrupt-demo)"
  fi
  # What is left of a listed path is only a directory that other files still need.
  while read -r path; do
    if [[ -d $path && ! -L $path ]]; then
      [[ -z $(ls -A "$path") ]] && fail "dpkg -r leaves the empty directory $path"
    elif [[ -e $path || -L $path ]]; then
      fail "dpkg -r leaves $path"
    fi
  done <"$work/files"
  echo "package: dpkg -r leaves nothing of it"
fi

echo "== package: the Windows archive"
if ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
  echo "package: Windows archive skipped, the cross compiler is not installed (apt-get install g++-mingw-w64-i686)"
  exit 0
fi
win=$root/build-win-release
generator=()
if [[ ! -f $win/CMakeCache.txt ]] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B "$win" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DINTERRUPT_DEMO_TESTS=OFF >/dev/null
cmake --build "$win" -j "$jobs"
rm -rf "$win/packages"
(cd "$win" && cpack >/dev/null)
zip=$win/packages/interrupt-demo-$version-win32.zip
[[ -f $zip ]] || fail "cpack made no $zip"
echo "package: $zip"

# The archive's folder holds the program, its text and any further program of the project.
top=interrupt-demo-$version-win32
unpacked=$work/zip
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
listing=$(cd "$unpacked" && find . -mindepth 1 | sed 's|^\./||' | sort)
printf '%s\n' "$listing"
for entry in $listing; do
  case $entry in
    "$top" | "$top/interrupt-demo.exe" | "$top/README.txt" | "$top/LICENSE.txt" | "$top"/*.exe) ;;
    *) fail "$zip holds $entry" ;;
  esac
done
exe=$unpacked/$top/interrupt-demo.exe
text=$unpacked/$top/README.txt
licence=$unpacked/$top/LICENSE.txt
[[ -f $exe && -f $text && -f $licence ]] ||
  fail "$zip lacks $top/interrupt-demo.exe, $top/README.txt or $top/LICENSE.txt"
file -b "$exe" | grep -q '^PE32 executable (console) Intel 80386' ||
  fail "interrupt-demo.exe is not a 32-bit console program: $(file -b "$exe")"
grep -q "^interrupt-demo $version for 32-bit Windows"$'\r$' "$text" || fail "README.txt does not name version $version"
grep -q '^Exit statuses'$'\r$' "$text" || fail "README.txt does not give the exit statuses"
grep -q '^MIT License'$'\r$' "$licence" || fail "LICENSE.txt is not the MIT licence"
for file in "$text" "$licence"; do
  if grep -q $'[^\r]$' "$file"; then fail "$(basename "$file") has lines without CR LF"; fi
done
echo "package: the archive holds the 32-bit console program, README.txt and LICENSE.txt"
