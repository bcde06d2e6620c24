# Writes the page with each of its own scripts inside it: every
#   <script src="NAME.js"></script>
# whose NAME.js is in DIR goes into the page in place of its tag, so that
# the page is one file with the program's script beside it (avl.js, which
# is not in DIR, stays a tag; the single-file step puts it in).
#
#   cmake -DPAGE=index.html -DDIR=page -DOUT=index.html -P inline_scripts.cmake
foreach(name PAGE DIR OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "inline_scripts.cmake: ${name} is not set")
  endif()
endforeach()
file(READ "${PAGE}" page)
string(REGEX MATCHALL "<script src=\"[a-z_]+\\.js\"></script>" tags "${page}")
foreach(tag IN LISTS tags)
  string(REGEX REPLACE "<script src=\"([a-z_]+\\.js)\"></script>" "\\1" name "${tag}")
  if(EXISTS "${DIR}/${name}")
    file(READ "${DIR}/${name}" script)
    string(REPLACE "</script" "<\\/script" script "${script}")
    string(REPLACE "${tag}" "<script>\n${script}</script>" page "${page}")
  endif()
endforeach()
file(WRITE "${OUT}" "${page}")
