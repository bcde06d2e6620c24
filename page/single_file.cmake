# Writes the page as one file that opens from disk: the script, which
# carries the WebAssembly inside it, goes into the page in place of the
# tag that loads it.
#
#   cmake -DPAGE=index.html -DSCRIPT=avl-single.js -DOUT=avl-demo.html -P single_file.cmake
foreach(name PAGE SCRIPT OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "single_file.cmake: ${name} is not set")
  endif()
endforeach()
file(READ "${PAGE}" page)
file(READ "${SCRIPT}" script)
set(tag "<script src=\"avl.js\"></script>")
string(FIND "${page}" "${tag}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "single_file.cmake: ${PAGE} does not load avl.js with ${tag}")
endif()
# Inside a script element only "</script" would end it early.
string(REPLACE "</script" "<\\/script" script "${script}")
string(REPLACE "${tag}" "<script>\n${script}\n</script>" page "${page}")
file(WRITE "${OUT}" "${page}")
