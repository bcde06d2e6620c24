# Joins the page's ES modules into one classic script, so that the page
# works as one file opened from disk too, where a module cannot import
# another file. Each module becomes a function scope of its own that
# returns what it exports; an import takes those names from a module
# joined before it.
#
#   cmake "-DMODULES=a.js;b.js;main.js" -DOUT=page.js -P bundle_modules.cmake
#
# MODULES lists every module once, each after those it imports. The
# modules keep to what this step reads:
#   import { a, b as c } from "./name.js";    (or import * as x from "./name.js";)
#   export function f / export class C / export const k / export let v
# at the start of a line; anything else with import or export at the
# start of a line stops the build.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
foreach(name MODULES OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "bundle_modules.cmake: ${name} is not set")
  endif()
endforeach()

set(ident "[A-Za-z_$][A-Za-z0-9_$]*")
set(js "\"use strict\";\n// The page's modules, joined by page/bundle_modules.cmake.\n(function () {\n")
set(joined "")
foreach(path IN LISTS MODULES)
  get_filename_component(file "${path}" NAME)
  get_filename_component(stem "${path}" NAME_WE)
  if(NOT file MATCHES "^[a-z][a-z0-9_]*\\.js$")
    message(FATAL_ERROR "bundle_modules.cmake: ${path}: a module's name is lower-case letters, digits and _, from a letter")
  endif()
  file(READ "${path}" text)
  if(text MATCHES "<semicolon>")
    message(FATAL_ERROR "bundle_modules.cmake: ${file} holds the word this step stands for a semicolon")
  endif()
  # Every line starts after a newline, so that a line's start can be
  # matched; a semicolon would split CMake's lists, so it stands as a word
  # of its own until the module is joined.
  string(REPLACE ";" "<semicolon>" text "\n${text}")

  string(REGEX MATCHALL "\nimport [^\n]*" imports "${text}")
  foreach(line IN LISTS imports)
    if(line MATCHES "^\nimport \\{([^}]*)\\} from \"\\./([a-z][a-z0-9_]*)\\.js\"<semicolon>[ ]*$")
      set(names "${CMAKE_MATCH_1}")
      set(from "${CMAKE_MATCH_2}")
      string(REGEX REPLACE "(${ident}) as (${ident})" "\\1: \\2" names "${names}")
      set(binding "const {${names}} = module_${from}<semicolon>")
    elseif(line MATCHES "^\nimport \\* as (${ident}) from \"\\./([a-z][a-z0-9_]*)\\.js\"<semicolon>[ ]*$")
      set(from "${CMAKE_MATCH_2}")
      set(binding "const ${CMAKE_MATCH_1} = module_${from}<semicolon>")
    else()
      message(FATAL_ERROR "bundle_modules.cmake: ${file}: an import this step does not read:${line}")
    endif()
    if(NOT from IN_LIST joined)
      message(FATAL_ERROR "bundle_modules.cmake: ${file} imports ${from}.js, which is not joined before it")
    endif()
    string(REPLACE "${line}" "\n${binding}" text "${text}")
  endforeach()

  string(REGEX MATCHALL "\nexport (async function|function|class|const|let) ${ident}" exports "${text}")
  set(names "")
  foreach(line IN LISTS exports)
    string(REGEX REPLACE "^\nexport (async function|function|class|const|let) " "" exported "${line}")
    list(APPEND names "${exported}")
  endforeach()
  string(REGEX REPLACE "\nexport (async function|function|class|const|let) " "\n\\1 " text "${text}")
  if(text MATCHES "\n(export|import)[ {*]")
    string(REGEX MATCH "\n(export|import)[^\n]*" line "${text}")
    message(FATAL_ERROR "bundle_modules.cmake: ${file}: a line this step does not read:${line}")
  endif()
  list(JOIN names ", " returned)
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(APPEND js "const module_${stem} = (function () {${text}\nreturn { ${returned} };\n})();\n")
  list(APPEND joined "${stem}")
endforeach()
string(APPEND js "})();\n")
file(WRITE "${OUT}" "${js}")
