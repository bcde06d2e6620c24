# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (make windows):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=backends/win32/mingw-w64.cmake
# The win32 thread model's compilers: the program uses no threads, and so
# the executable needs no winpthread library beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(AVL_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${AVL_MINGW_PREFIX}-gcc-win32 ${AVL_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${AVL_MINGW_PREFIX}-g++-win32 ${AVL_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${AVL_MINGW_PREFIX}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${AVL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
