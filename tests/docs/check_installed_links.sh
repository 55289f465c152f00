#!/bin/sh
# Installs a build into a prefix of its own, as `cmake --install` does, and follows every relative
# link of the installed README and of each page installed beside it: each leads to an installed
# file, and an anchor (#the-tests) to a heading of the page it names, as a Markdown viewer makes
# anchors of headings (lowercase, blanks as hyphens, punctuation dropped).
#
#   tests/docs/check_installed_links.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build_dir" --prefix "$prefix" >/dev/null
doc=$prefix/share/doc/interrupt-demo
if [ ! -f "$doc/README.md" ]; then
  echo "cmake --install puts no README.md in share/doc/interrupt-demo" >&2
  exit 1
fi

# The anchors of a page's headings.
anchors() {
  sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

failures=0
links=0
for document in $(find "$doc" -name '*.md' | sort); do
  name=${document#"$doc"/}
  dir=$(dirname "$document")
  for link in $(grep -o '](\([^)]*\))' "$document" | sed 's/^](\(.*\))$/\1/'); do
    case $link in http://* | https://* | mailto:*) continue ;; esac
    links=$((links + 1))
    target=${link%%#*}
    anchor=
    case $link in *'#'*) anchor=${link#*#} ;; esac
    file=$dir/$target
    [ -n "$target" ] || file=$document
    if [ ! -f "$file" ]; then
      echo "installed $name links to $link, which is not installed" >&2
      failures=$((failures + 1))
    elif [ -n "$anchor" ] && ! anchors "$file" | grep -qx -- "$anchor"; then
      echo "installed $name links to $link, a heading its page has not" >&2
      failures=$((failures + 1))
    fi
  done
done

if [ "$failures" -gt 0 ]; then exit 1; fi
echo "installed documents: each of their $links relative links leads to what is installed"
