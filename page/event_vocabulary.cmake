# Writes the event vocabulary of events/vocabulary.h as an ES module for
# the page's scripts: the kinds' names, the fields each kind fills, the
# members of a node and of a rotation, the rotations' and the ends' names.
#
#   cmake -DHEADER=events/vocabulary.h -DOUT=event_vocabulary.js -P event_vocabulary.cmake
foreach(name HEADER OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "event_vocabulary.cmake: ${name} is not set")
  endif()
endforeach()
# A row's line ends in the macro's backslash, which would join CMake's list
# items: the backslashes go first, and a blank line ends a list.
file(READ "${HEADER}" text)
string(REPLACE "\\" "" text "${text}")
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# KindName -> KIND_NAME
function(upper_snake id out)
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" snake "${id}")
  string(TOUPPER "${snake}" snake)
  set(${out} "${snake}" PARENT_SCOPE)
endfunction()

set(list "")
foreach(line IN LISTS lines)
  if(line MATCHES "^#define AVL_([A-Z_]+)\\(X\\)")
    set(list "${CMAKE_MATCH_1}")
    continue()
  endif()
  if(list STREQUAL "")
    continue()
  endif()
  if(list STREQUAL "EVENT_KINDS" AND line MATCHES "X\\(([A-Za-z]+), \"([^\"]*)\", \"([^\"]*)\"\\)")
    upper_snake("${CMAKE_MATCH_1}" id)
    set(name "${CMAKE_MATCH_2}")
    string(REGEX REPLACE " +" "\", \"" fields "${CMAKE_MATCH_3}")
    if(NOT fields STREQUAL "")
      set(fields "\"${fields}\"")
    endif()
    string(APPEND kinds "  ${id}: \"${name}\",\n")
    string(APPEND kindFields "  \"${name}\": Object.freeze([${fields}]),\n")
  elseif(list MATCHES "^(NODE|ROTATION)_FIELDS$" AND line MATCHES "X\\(([A-Za-z]+), [A-Za-z]+\\)")
    set(field "${CMAKE_MATCH_1}")
    if(list STREQUAL "NODE_FIELDS")
      list(APPEND nodeFields "\"${field}\"")
    else()
      list(APPEND rotationFields "\"${field}\"")
    endif()
  elseif(list MATCHES "^(ROTATION|END)_KINDS$" AND line MATCHES "X\\(([A-Za-z]+), \"([^\"]*)\"\\)")
    upper_snake("${CMAKE_MATCH_1}" id)
    if(list STREQUAL "ROTATION_KINDS")
      string(APPEND rotations "  ${id}: \"${CMAKE_MATCH_2}\",\n")
    else()
      string(APPEND ends "  ${id}: \"${CMAKE_MATCH_2}\",\n")
    endif()
  endif()
  if(line MATCHES "^ *$")
    set(list "")
  endif()
endforeach()

foreach(part kinds kindFields nodeFields rotationFields rotations ends)
  if("${${part}}" STREQUAL "")
    message(FATAL_ERROR "event_vocabulary.cmake: ${HEADER} gave no ${part}")
  endif()
endforeach()
list(JOIN nodeFields ", " nodeFields)
list(JOIN rotationFields ", " rotationFields)

file(WRITE "${OUT}" "// The program's events as the page receives them, written by the build
// from events/vocabulary.h: the same names frames.tsv and the lessons use.
// An event is an object with the members its kind fills (KindFields) and
// nodes and rotations as objects with the members below.

// Each kind's name, as an event's \"kind\" holds it.
export const Kind = Object.freeze({
${kinds}});

// The members each kind fills, by the kind's name.
export const KindFields = Object.freeze({
${kindFields}});

// The members of each of an event's \"nodes\".
export const NodeFields = Object.freeze([${nodeFields}]);

// The members of each of an event's \"rotations\".
export const RotationFields = Object.freeze([${rotationFields}]);

// A rotation's \"kind\".
export const Rotation = Object.freeze({
${rotations}});

// An end's \"endHow\".
export const End = Object.freeze({
${ends}});
")
