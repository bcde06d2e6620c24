# Writes the page with each of its own scripts inside it: every
#   <script src="NAME.js"></script>
# whose NAME.js is in DIR (or in GENERATED, for scripts the build makes)
# goes into the page in place of its tag, so that the page is one file with
# the program's script beside it (avl.js, in neither, stays a tag; the
# single-file step puts it in).
#
#   cmake -DPAGE=index.html -DDIR=page -DGENERATED=build/page -DOUT=index.html -P inline_scripts.cmake
foreach(name PAGE DIR GENERATED OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "inline_scripts.cmake: ${name} is not set")
  endif()
endforeach()
file(READ "${PAGE}" page)
string(REGEX MATCHALL "<script src=\"[a-z_]+\\.js\"></script>" tags "${page}")
foreach(tag IN LISTS tags)
  string(REGEX REPLACE "<script src=\"([a-z_]+\\.js)\"></script>" "\\1" name "${tag}")
  set(file "")
  foreach(dir "${DIR}" "${GENERATED}")
    if(file STREQUAL "" AND EXISTS "${dir}/${name}")
      set(file "${dir}/${name}")
    endif()
  endforeach()
  if(NOT file STREQUAL "")
    file(READ "${file}" script)
    string(REPLACE "</script" "<\\/script" script "${script}")
    string(REPLACE "${tag}" "<script>\n${script}</script>" page "${page}")
  endif()
endforeach()
file(WRITE "${OUT}" "${page}")
