# Makes the manual page from its template and the passages of the README marked for it, so that the
# two say the same. Run as a script:
#
#   cmake -DREADME=README.md -DTEMPLATE=docs/man/interrupt-demo.1.in -DOUTPUT=interrupt-demo.1
#         -DVERSION=1.0 -P cmake/readme-to-mdoc.cmake
#
# In the README a passage lies between two HTML comments on lines of their own:
#
#   <!-- man: NAME -->
#   ...Markdown...
#   <!-- man: end -->
#
# and the template has the line @README:NAME@ where it goes; passages of the same name follow one
# another in the README's order. Every name in the template needs a passage and every passage a
# place, so that a marker lost in an edit stops the build instead of dropping text. The passages
# are the page interrupt-demo's; those of another page, named by -DPAGE=..., are marked
# <!-- man PAGE: NAME -->.
#
# The Markdown it reads is the README's own subset: paragraphs, "-" and "1." lists, tables, fenced
# code blocks, ### headings, `code`, **bold**, [links](...) and backslash escapes. Tables become tag
# lists (the first column the tag), code and bold become bold, a link its text. A path into a build
# directory of a program, ./build-release/interrupt-demo, becomes the installed program's name, in
# code and in code blocks alike.
#
# The date of the page is the date of the last commit that changed the README or the template,
# or SOURCE_DATE_EPOCH, or today.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED PAGE)
  set(PAGE interrupt-demo)
endif()
foreach(input README TEMPLATE OUTPUT VERSION)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "readme-to-mdoc: -D${input}=... is missing")
  endif()
endforeach()

# CMake lists split at ";" and bracket at "[" and "]": the text carries them as control characters
# while it is being taken apart. Backslashes that roff shall see as escapes are kept apart from
# the text's own backslashes until the end.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(ASCII 4 text_backslash)
string(ASCII 5 roff_escape)

# The characters a list takes apart, and their stand-ins in the same order. Strings, not lists:
# a list cannot hold a ";".
set(list_characters ";[]")
set(list_stand_ins "${semicolon}${open_bracket}${close_bracket}")

# Replaces each character of `from` in the text with the character at the same place in `to`.
function(translate out text from to)
  string(LENGTH "${from}" length)
  math(EXPR last "${length} - 1")
  foreach(index RANGE ${last})
    string(SUBSTRING "${from}" ${index} 1 old)
    string(SUBSTRING "${to}" ${index} 1 new)
    string(REPLACE "${old}" "${new}" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(protect out text)
  translate(text "${text}" "${list_characters}" "${list_stand_ins}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The roff escape character stands in for roff's backslash, and a backslash of the text becomes
# roff's escape for one.
function(unprotect out text)
  translate(text "${text}" "${list_stand_ins}${roff_escape}" "${list_characters}\\")
  string(REPLACE "${text_backslash}" "\\e" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text outside code: Markdown's escapes, links, bold.
function(markdown_text out text)
  string(REPLACE "\\\\" "${text_backslash}" text "${text}")
  foreach(char "|" "*" "_" "#" "<" ">" "${open_bracket}" "${close_bracket}" "(" ")" "`" "~" "-"
          "." "!" "+" "{" "}")
    string(REPLACE "\\${char}" "${char}" text "${text}")
  endforeach()
  string(REPLACE "\\" "${text_backslash}" text "${text}")
  string(REGEX REPLACE "${open_bracket}([^${open_bracket}${close_bracket}]*)${close_bracket}\\([^)]*\\)"
                       "\\1" text "${text}")
  string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "${roff_escape}fB\\1${roff_escape}fR" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Code: literal, with minus signs that stay minus signs when copied from the page.
function(markdown_code out code)
  string(REGEX REPLACE "^\\./build-[^/]*/interrupt-demo" "interrupt-demo" code "${code}")
  string(REPLACE "\\" "${text_backslash}" code "${code}")
  string(REPLACE "-" "${roff_escape}-" code "${code}")
  set(${out} "${code}" PARENT_SCOPE)
endfunction()

# A line of Markdown text with inline code, as roff text (still protected). Between backticks the
# pieces are code and text by turns; a backtick without its pair is text.
function(inline out text)
  string(REPLACE "`" ";" pieces "${text}")
  list(LENGTH pieces count)
  set(result "")
  set(index 0)
  foreach(piece IN LISTS pieces)
    math(EXPR index "${index} + 1")
    math(EXPR code "${index} % 2")
    if(code EQUAL 0 AND index LESS count)
      markdown_code(piece "${piece}")
      string(APPEND result "${roff_escape}fB${piece}${roff_escape}fR")
    else()
      if(code EQUAL 0)
        set(piece "`${piece}")
      endif()
      markdown_text(piece "${piece}")
      string(APPEND result "${piece}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Text lines of a paragraph: one sentence a line, as mdoc wants, no line that roff would take
# for a request. An abbreviation's full stop ends no sentence.
function(text_lines out text)
  inline(text "${text}")
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(STRIP "${text}" text)
  string(REGEX REPLACE "(^| |\\()(e\\.g|i\\.e|etc|cf|vs)\\. " "\\1\\2.${roff_escape}& " text "${text}")
  string(REGEX REPLACE "([.!?][)\"'${close_bracket}]*) " "\\1\n" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1${roff_escape}&\\2" text "${text}")
  set(${out} "${text}\n" PARENT_SCOPE)
endfunction()

# The arguments of a macro line: words that mdoc would take for a macro or a delimiter are
# escaped, and quotes written as characters.
function(macro_arguments out text)
  inline(text "${text}")
  string(REPLACE "\"" "${roff_escape}(dq" text "${text}")
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE " " ";" words "${text}")
  set(result "")
  foreach(word IN LISTS words)
    if(word MATCHES "^[A-Z][a-z][a-z]?$"
       OR word MATCHES "^[.,:?!()|${semicolon}${open_bracket}${close_bracket}]$")
      set(word "${roff_escape}&${word}")
    endif()
    string(APPEND result " ${word}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The cells of a table row, without the outer pipes; "\|" stays in its cell.
function(table_cells out row)
  string(ASCII 6 escaped_pipe)
  string(REPLACE "\\|" "${escaped_pipe}" row "${row}")
  string(REGEX REPLACE "^[ \t]*\\|" "" row "${row}")
  string(REGEX REPLACE "\\|[ \t]*$" "" row "${row}")
  string(REPLACE "|" ";" cells "${row}")
  set(result "")
  foreach(cell IN LISTS cells)
    string(STRIP "${cell}" cell)
    string(REPLACE "${escaped_pipe}" "\\|" cell "${cell}")
    list(APPEND result "${cell}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# A table as a tag list: the header row first, in italics, then an item a row, the first column
# its tag. Columns after the second go into the item's body, each after its header.
function(table out rows)
  list(GET rows 0 header)
  table_cells(headers "${header}")
  list(REMOVE_AT rows 0 1)
  set(result ".Bl -tag -width Ds\n")
  foreach(row IN LISTS header rows)
    table_cells(cells "${row}")
    set(index 0)
    foreach(cell IN LISTS cells)
      if(index EQUAL 0)
        macro_arguments(tag "${cell}")
        if(row STREQUAL header)
          string(STRIP "${tag}" tag)
          set(tag " ${roff_escape}fI${tag}${roff_escape}fR")
        endif()
        string(APPEND result ".It${tag}\n")
      else()
        if(index GREATER 1)
          if(NOT row STREQUAL header)
            list(GET headers ${index} name)
            set(cell "${name}: ${cell}")
          endif()
          string(APPEND result ".br\n")
        endif()
        text_lines(lines "${cell}")
        if(row STREQUAL header)
          string(REGEX REPLACE "\n$" "" lines "${lines}")
          set(lines "${roff_escape}fI${lines}${roff_escape}fR\n")
        endif()
        string(APPEND result "${lines}")
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
  endforeach()
  string(APPEND result ".El\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# A passage's lines (protected, one list element each) as mdoc.
function(convert out lines)
  set(result "")
  set(block "")      # paragraph, item, table or code
  set(text "")       # the paragraph's or item's text, or the table's rows
  set(list_kind "")  # bullet or enum while a list is open
  macro(end_block)
    if(block STREQUAL "paragraph")
      text_lines(converted "${text}")
      string(APPEND result ".Pp\n${converted}")
    elseif(block STREQUAL "item")
      text_lines(converted "${text}")
      string(APPEND result ".It\n${converted}")
    elseif(block STREQUAL "table")
      table(converted "${text}")
      string(APPEND result "${converted}")
    endif()
    set(block "")
    set(text "")
  endmacro()
  macro(end_list)
    if(list_kind)
      string(APPEND result ".El\n")
      set(list_kind "")
    endif()
  endmacro()

  foreach(line IN LISTS lines)
    if(block STREQUAL "code")
      if(line MATCHES "^```")
        string(APPEND result ".Ed\n")
        set(block "")
      else()
        string(REGEX REPLACE "^\\./build-[^/]*/interrupt-demo" "interrupt-demo" line "${line}")
        string(REPLACE "\\" "${text_backslash}" line "${line}")
        string(REGEX REPLACE "^([.'])" "${roff_escape}&\\1" line "${line}")
        string(APPEND result "${line}\n")
      endif()
      continue()
    endif()
    if(line MATCHES "^[ \t]*$")
      end_block()
    elseif(line MATCHES "^```")
      end_block()
      end_list()
      set(block "code")
      string(APPEND result ".Bd -literal -offset indent\n")
    elseif(line MATCHES "^<!--")
      end_block()
    elseif(line MATCHES "^#+[ \t]+(.*)$")
      set(heading "${CMAKE_MATCH_1}")
      end_block()
      end_list()
      macro_arguments(title "${heading}")
      string(APPEND result ".Ss${title}\n")
    elseif(line MATCHES "^[ \t]*\\|")
      if(NOT block STREQUAL "table")
        end_block()
        end_list()
        set(block "table")
      endif()
      list(APPEND text "${line}")
    elseif(line MATCHES "^(- |[0-9]+\\. )(.*)$")
      set(item "${CMAKE_MATCH_2}")
      set(kind bullet)
      if(CMAKE_MATCH_1 MATCHES "[0-9]")
        set(kind enum)
      endif()
      end_block()
      if(NOT list_kind STREQUAL kind)
        end_list()
        set(list_kind ${kind})
        string(APPEND result ".Bl -${kind}\n")
      endif()
      set(block "item")
      set(text "${item}")
    elseif(block STREQUAL "item" OR block STREQUAL "paragraph")
      string(APPEND text " ${line}")
    else()
      end_block()
      end_list()
      set(block "paragraph")
      set(text "${line}")
    endif()
  endforeach()
  if(block STREQUAL "code")
    message(FATAL_ERROR "readme-to-mdoc: a code block in a passage is not closed")
  endif()
  end_block()
  end_list()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The README's passages, by name.
file(READ "${README}" readme)
protect(readme "${readme}")
string(REPLACE "\n" ";" readme_lines "${readme}")
set(names "")
set(current "")
set(line_number 0)
foreach(line IN LISTS readme_lines)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES "^<!-- man( [a-z0-9-]+)?: ([a-z0-9-]+) -->[ \t]*$")
    set(name "${CMAKE_MATCH_2}")
    string(STRIP "${CMAKE_MATCH_1}" page_of_passage)
    if(page_of_passage STREQUAL "")
      set(page_of_passage interrupt-demo)
    endif()
    if(name STREQUAL "end")
      if(NOT current)
        message(FATAL_ERROR "readme-to-mdoc: ${README}:${line_number}: an end without a start")
      endif()
      set(current "")
    else()
      if(current)
        message(FATAL_ERROR "readme-to-mdoc: ${README}:${line_number}: passage ${name} starts "
                            "inside passage ${current}")
      endif()
      set(current "${name}")
      if(NOT page_of_passage STREQUAL PAGE)
        set(current "-")  # another page's: read past it
      elseif(NOT name IN_LIST names)
        list(APPEND names "${name}")
        set(passage_${name} "")
      else()
        list(APPEND passage_${name} "")
      endif()
    endif()
  elseif(line MATCHES "^<!-- man[ :]")
    message(FATAL_ERROR "readme-to-mdoc: ${README}:${line_number}: a marker is <!-- man: NAME -->, "
                        "<!-- man PAGE: NAME --> or <!-- man: end -->")
  elseif(current AND NOT current STREQUAL "-")
    list(APPEND passage_${current} "${line}")
  endif()
endforeach()
if(current)
  message(FATAL_ERROR "readme-to-mdoc: ${README}: passage ${current} has no end")
endif()

# The template, with the passages in their places.
file(READ "${TEMPLATE}" page)
string(REGEX MATCHALL "@README:[a-z0-9-]+@" places "${page}")
foreach(place IN LISTS places)
  string(REGEX REPLACE "^@README:(.*)@$" "\\1" name "${place}")
  if(NOT name IN_LIST names)
    message(FATAL_ERROR "readme-to-mdoc: ${TEMPLATE} wants passage ${name}, which ${README} does "
                        "not mark (<!-- man: ${name} -->)")
  endif()
endforeach()
foreach(name IN LISTS names)
  if(NOT "@README:${name}@" IN_LIST places)
    message(FATAL_ERROR "readme-to-mdoc: ${README} marks passage ${name}, which ${TEMPLATE} has "
                        "no place for (@README:${name}@)")
  endif()
  convert(mdoc "${passage_${name}}")
  unprotect(mdoc "${mdoc}")
  string(REGEX REPLACE "\n$" "" mdoc "${mdoc}")
  string(REPLACE "@README:${name}@" "${mdoc}" page "${page}")
endforeach()

# A paragraph break where a section, a list or a display makes its own is left out.
string(REGEX REPLACE "(\n\\.S[hs] [^\n]*\n)\\.Pp\n" "\\1" page "${page}")
string(REGEX REPLACE "\n\\.Pp\n(\\.B[ld] )" "\n\\1" page "${page}")
string(REGEX REPLACE "\n\\.Pp\n(\\.Pp\n)" "\n\\1" page "${page}")

# The date: "Month d, yyyy".
set(epoch "")
find_program(GIT git)
get_filename_component(source_dir "${README}" DIRECTORY)
if(GIT)
  execute_process(COMMAND "${GIT}" log -1 --format=%ct -- "${README}" "${TEMPLATE}"
                  WORKING_DIRECTORY "${source_dir}" OUTPUT_VARIABLE epoch ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(epoch MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
string(TIMESTAMP year "%Y" UTC)
string(TIMESTAMP month "%m" UTC)
string(TIMESTAMP day "%d" UTC)
set(months January February March April May June July August September October November December)
math(EXPR month "${month} - 1")
list(GET months ${month} month)
math(EXPR day "${day}")
string(REPLACE "@DATE@" "${month} ${day}, ${year}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")

file(WRITE "${OUTPUT}" "${page}")
