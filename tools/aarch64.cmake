# Cross-building for arm64 (Debian's aarch64-linux-gnu toolchain, make
# package-arm64): the libraries, their headers and the C runtime come from
# the arm64 root that packaging/arm64/make_root.sh makes, given as
# AVL_ARM64_ROOT. What the build runs of its own (the icon drawer) runs
# under qemu-user in that root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(AVL_ARM64_ROOT "$ENV{AVL_ARM64_ROOT}" CACHE PATH "The arm64 root made by packaging/arm64/make_root.sh")
if(NOT AVL_ARM64_ROOT OR NOT EXISTS "${AVL_ARM64_ROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "AVL_ARM64_ROOT ('${AVL_ARM64_ROOT}') is not an arm64 root: "
                      "make package-arm64 makes one with packaging/arm64/make_root.sh")
endif()
# CMake reads this file again for each check it compiles: the root goes to
# them through the environment.
set(ENV{AVL_ARM64_ROOT} "${AVL_ARM64_ROOT}")
set(CMAKE_SYSROOT "${AVL_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH "${AVL_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${AVL_ARM64_ROOT}")

# The package is for arm64, whatever this machine's dpkg says.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
