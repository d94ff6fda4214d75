# Writes the manual page of a tool (dotlume-render, dotlume-view) from its --help, so that the
# two never disagree: the line after the usage names the tool, option lines (indented, a dash
# first, then two blanks before the text) become tagged paragraphs with their continuation
# lines, every other line of text a paragraph of its own.
# -DRENDER=<tool> -DOUT=<page> -DVERSION=<version>
get_filename_component(tool ${RENDER} NAME)
string(REPLACE "-" "\\-" tool_roff "${tool}")
string(TOUPPER "${tool_roff}" tool_title)
execute_process(COMMAND ${RENDER} --help OUTPUT_VARIABLE help ERROR_VARIABLE help_err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${RENDER} --help failed (${rc}): ${help_err}")
endif()
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
# Semicolons and brackets would split or join the lines of a CMake list: held apart until written.
string(REPLACE ";" "<semicolon>" help "${help}")
string(REPLACE "[" "<open>" help "${help}")
string(REPLACE "]" "<close>" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(synopsis "")
set(summary "")
set(body "")
set(in_item FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^[Uu]sage: *(.*)$")
    set(synopsis "${CMAKE_MATCH_1}")
    continue()
  endif()
  if(summary STREQUAL "" AND NOT synopsis STREQUAL "" AND line MATCHES "[^ ]")
    string(STRIP "${line}" summary)
    continue()
  endif()
  # Less indented than a continuation line, and (tested last, as it sets CMAKE_MATCH_n) a term.
  if(NOT line MATCHES "^       " AND line MATCHES "^ +((\\\\-|[A-Z])[^ ]*( [^ ]+)*)   *(.*)$")
    string(APPEND body ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_4}\n")
    set(in_item TRUE)
  elseif(line MATCHES "^ +([^ ].*)$" AND in_item)
    string(APPEND body "${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "[^ ]")
    string(REGEX REPLACE "^[.']" "\\\\&&" line "${line}")
    string(APPEND body ".PP\n${line}\n")
    set(in_item FALSE)
  else()
    set(in_item FALSE)
  endif()
endforeach()

set(page ".TH ${tool_title} 1 \"\" \"Dotlume ${VERSION}\" \"User Commands\"
.SH NAME
${tool_roff} \\- ${summary}
.SH SYNOPSIS
.B ${synopsis}
.SH DESCRIPTION
${body}.SH SEE ALSO
The Dotlume user guide, docs/user\\-guide.md, which describes the component description.
")
string(REPLACE "<semicolon>" ";" page "${page}")
string(REPLACE "<open>" "[" page "${page}")
string(REPLACE "<close>" "]" page "${page}")
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
