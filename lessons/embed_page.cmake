# Turns the flipbook page into a header of two strings, the page before and
# after the line that marks where the frames' list goes:
#   cmake -DPAGE=flipbook.html -DOUT=flipbook_page.h -P embed_page.cmake
file(READ ${PAGE} page)
set(marker "/* the frames, one object a line, are written here */\n")
string(FIND "${page}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} has no frames marker")
endif()
string(SUBSTRING "${page}" 0 ${at} head)
string(LENGTH "${marker}" markerLength)
math(EXPR after "${at} + ${markerLength}")
string(SUBSTRING "${page}" ${after} -1 tail)
file(WRITE ${OUT}.new "// Made by the build from lessons/flipbook.html; edit that file.\n#pragma once\n\nconstexpr char kFlipbookHead[] = R\"page(${head})page\";\n\nconstexpr char kFlipbookTail[] = R\"page(${tail})page\";\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
