# cmake -DLICENSE=LICENSE -DOUT=copyright -P copyright.cmake
#
# The Debian copyright file (machine-readable format 1.0) made from the
# licence itself, so that the two never differ: its copyright lines go to
# the Copyright field and the terms that follow them to the licence
# paragraph, each line indented and a blank line written as " .".
cmake_policy(SET CMP0007 NEW)
file(STRINGS ${LICENSE} lines)
list(GET lines 0 title)
if(NOT title STREQUAL "MIT License")
  message(FATAL_ERROR "${LICENSE} is not the MIT licence (its first line is '${title}')")
endif()
set(holders "")
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.+)$")
    string(APPEND holders " ${CMAKE_MATCH_1}\n")
    continue()
  endif()
  # The terms begin after the title and the copyright lines.
  if(text STREQUAL "" AND (line STREQUAL "" OR line STREQUAL title))
    continue()
  endif()
  if(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
if(holders STREQUAL "")
  message(FATAL_ERROR "${LICENSE} names no copyright holder")
endif()
# Debian calls the MIT licence Expat, to tell it from its variants.
file(WRITE ${OUT}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: avl-demo

Files: *
Copyright:${holders}License: Expat
${text}")
