#!/bin/sh
# Checks the built manual page: mandoc finds nothing to warn about in it, and it shows every word of
# each README passage marked for it, in the passage's order, so that the conversion loses nothing.
# Exits 77 (a skip, to CTest) when mandoc is not installed.
#
#   docs/man/check.sh README.md build/man/interrupt-demo.1 [PAGE]
#
# PAGE names the page whose passages are compared (<!-- man PAGE: NAME -->); without it, those of
# interrupt-demo (<!-- man: NAME -->).
set -eu
readme=$1
page=$2
marker='<!-- man: '
if [ "${3:-interrupt-demo}" != interrupt-demo ]; then marker="<!-- man $3: "; fi

if ! command -v mandoc >/dev/null 2>&1; then
  echo "manual page: skipped, mandoc is not installed (apt-get install mandoc)"
  exit 77
fi

status=0
warnings=$(mandoc -Tlint -W warning "$page" 2>&1) || status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  echo "manual page: mandoc -Tlint -W warning exits with $status" >&2
  exit 1
fi

# The README's marked text as words, without Markdown's markup: table rules, pipes, fences, code
# and bold marks, link targets, escapes; a path into a build directory becomes the program's name.
# The word @passage@ stands before each passage.
readme_words=$(
  awk -v marker="$marker" '/^<!-- man.*: end -->/ { inside = 0; next }
       index($0, marker) == 1 { inside = 1; print "@passage@"; next }
       inside' "$readme" |
    grep -v -e '^|[-|: ]*|$' -e '^```' -e '^!\[' -e '^<!--.*-->$' |
    sed -e 's/\\\\/\x01/g' -e 's/\\\([^a-zA-Z0-9]\)/\1/g' -e 's/\x01/\\/g' \
      -e 's/\[\([^]]*\)\]([^)]*)/\1/g' -e 's/\*\*//g' -e 's/`//g' -e 's/|/ /g' \
      -e 's|\./build-[^/ ]*/interrupt-demo|interrupt-demo|g' -e 's/^ *\(-\|[0-9][0-9]*\.\) / /' |
    tr -s ' \t' '\n\n'
)
page_words=$(mandoc -Tascii -O width=1000 "$page" | sed "s/.\x08//g" | tr -s ' \t' '\n\n')

printf '%s\n' "$page_words" | awk -v readme_words="$readme_words" '
  { page[++n] = $0 }
  END {
    count = split(readme_words, words, "\n")
    for (i = 1; i <= count; i++) {
      if (words[i] == "@passage@") { at = 1; first = i + 1; continue }
      if (words[i] == "") continue
      while (at <= n && page[at] != words[i]) at++
      if (at > n) {
        context = ""
        for (j = (i - 5 > first ? i - 5 : first); j <= i; j++) context = context " " words[j]
        printf "manual page: the README says \"...%s\", the manual page does not\n", context
        exit 1
      }
      at++
    }
  }'
echo "manual page: no warnings, and every word of the README passages"
