# Writes the manual page of a tool (dotlume-render, dotlume-view) from its --help, so that the
# two never disagree: the line after the usage names the tool and opens DESCRIPTION, with the
# text up to the first option; option lines (indented, a dash or a capital first, then two
# blanks before the text) become tagged paragraphs of OPTIONS with their continuation lines;
# "Exit status" lines open EXIT STATUS, a line of its own that ends in a colon a section named
# by its words up to the first comma; other indented lines (examples) stand as they are, every
# other line of text is a paragraph of its own.
# -DRENDER=<tool> -DOUT=<page> -DVERSION=<version> -DDOCDIR=<installed doc folder> [-DOTHER=<tool>]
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
set(section DESCRIPTION)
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
    if(section STREQUAL "DESCRIPTION")
      string(APPEND body ".SH OPTIONS\n")
      set(section OPTIONS)
    endif()
    string(APPEND body ".TP\n.B ${CMAKE_MATCH_1}\n${CMAKE_MATCH_4}\n")
    set(in_item TRUE)
  elseif(line MATCHES "^ +([^ ].*)$" AND in_item)
    string(APPEND body "${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^([A-Z][^,:]*)[^:]*:$")
    string(TOUPPER "${CMAKE_MATCH_1}" section)
    string(APPEND body ".SH ${section}\n")
    set(in_item FALSE)
  elseif(line MATCHES "^ +([^ ].*)$")
    # An indented line of its own, such as an example: as it stands, one a line.
    string(REGEX REPLACE "^[.']" "\\\\&&" line "${CMAKE_MATCH_1}")
    string(APPEND body ".PP\n.nf\n${line}\n.fi\n")
  elseif(line MATCHES "[^ ]")
    if(line MATCHES "^Exit status" AND NOT section STREQUAL "EXIT STATUS")
      set(section "EXIT STATUS")
      string(APPEND body ".SH ${section}\n")
    endif()
    string(REGEX REPLACE "^[.']" "\\\\&&" line "${line}")
    string(APPEND body ".PP\n${line}\n")
    set(in_item FALSE)
  else()
    set(in_item FALSE)
  endif()
endforeach()

string(REPLACE "-" "\\-" docdir "${DOCDIR}")
set(see_also "")
if(OTHER)
  string(REPLACE "-" "\\-" other "${OTHER}")
  set(see_also ".BR ${other} (1),\n")
endif()
set(page ".TH ${tool_title} 1 \"\" \"Dotlume ${VERSION}\" \"User Commands\"
.SH NAME
${tool_roff} \\- ${summary}
.SH SYNOPSIS
.B ${synopsis}
.SH DESCRIPTION
${summary}
${body}.SH SEE ALSO
${see_also}the Dotlume user guide, ${docdir}/docs/user\\-guide.md, which describes the component
description, and the samples it names, in ${docdir}.
")
string(REPLACE "<semicolon>" ";" page "${page}")
string(REPLACE "<open>" "[" page "${page}")
string(REPLACE "<close>" "]" page "${page}")
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
