#!/bin/sh
# Checks that every path a document names is there: each relative link to a file of the tree, each
# path of the tree in its code (a path whose first part the tree has, such as scripts/test.sh), and
# each path into a build directory (build/ or build-release/, whose programs lie where this build
# puts its own) as this build made it. A path with a placeholder, VERSION or ARCH, such as
# interrupt-demo-VERSION-win32.zip, is a pattern and is left alone.
#
#   tests/docs/check_paths.sh SOURCE_DIR BUILD_DIR DOCUMENT...
set -eu
source_dir=$1
build_dir=$2
shift 2

failures=0
missing() {
  echo "$1 names $2, which $3" >&2
  failures=$((failures + 1))
}

for document in "$@"; do
  dir=$(dirname "$document")
  name=${document#"$source_dir"/}

  # Links, without their anchors: relative ones lead to a file or directory beside the document.
  for target in $(grep -o '](\([^)#]*\)[^)]*)' "$document" | sed 's/^](\([^)#]*\).*/\1/'); do
    case $target in
      http://* | https://* | mailto:* | '') ;;
      *) [ -e "$dir/$target" ] || missing "$name" "the link $target" "is not in the tree" ;;
    esac
  done

  # The words of code: inline code spans and the lines of fenced blocks, split at blanks and at
  # equals signs, trailing punctuation taken off.
  words=$(
    awk '/^```/ { fenced = !fenced; next }
         fenced { print; next }
         { while (match($0, /`[^`]+`/)) { print substr($0, RSTART + 1, RLENGTH - 2)
                                          $0 = substr($0, RSTART + RLENGTH) } }' "$document" |
      tr ' =\t' '\n\n\n' | sed 's/[.,;:)]*$//; s/^[("]*//' | grep '/' | grep -v '^[/~$<-]' || true
  )
  for word in $words; do
    word=${word#./}
    case $word in *VERSION* | *ARCH*) continue ;; esac
    first=${word%%/*}
    case $first in
      build | build-release)
        [ -e "$build_dir/${word#*/}" ] || missing "$name" "$word" "the build does not make"
        ;;
      build-*) ;;  # the Windows, benchmark and fuzzing builds, which scripts make
      *)
        if [ -e "$source_dir/$first" ] && [ ! -e "$source_dir/$word" ]; then
          missing "$name" "$word" "is not in the tree"
        fi
        ;;
    esac
  done
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "documents: every path they name is there"
