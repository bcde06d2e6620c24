# Writes the SCORM 1.2 package of the single-file page: a zip holding
# imsmanifest.xml, the page with the bridge's script tag added before its
# end, and the bridge, all at the top, as course platforms expect.
#
#   cmake -DPAGE=avl-demo.html -DBRIDGE=scorm_bridge.js -DMANIFEST=imsmanifest.xml.in
#         -DPROJECT_VERSION=1.0.0 -DSTAGE=dir -DOUT=avl-demo-scorm.zip -P package.cmake
foreach(name PAGE BRIDGE MANIFEST PROJECT_VERSION STAGE OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "package.cmake: ${name} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(READ "${PAGE}" page)
# The last end tag: the page's own script holds the program, whose text is
# no concern of this step.
string(FIND "${page}" "</body>" at REVERSE)
if(at EQUAL -1)
  message(FATAL_ERROR "package.cmake: ${PAGE} has no </body>")
endif()
string(SUBSTRING "${page}" 0 ${at} head)
string(SUBSTRING "${page}" ${at} -1 tail)
file(WRITE "${STAGE}/avl-demo.html" "${head}<script src=\"scorm_bridge.js\"></script>\n${tail}")
configure_file("${BRIDGE}" "${STAGE}/scorm_bridge.js" COPYONLY)
configure_file("${MANIFEST}" "${STAGE}/imsmanifest.xml" @ONLY)
file(REMOVE "${OUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUT}" --format=zip imsmanifest.xml avl-demo.html scorm_bridge.js
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "package.cmake: cannot write ${OUT}")
endif()
