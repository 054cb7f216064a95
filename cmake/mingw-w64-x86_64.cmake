# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers. The
# posix flavour provides std::thread and std::mutex, which the libraries use.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(tolumbraMingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${tolumbraMingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tolumbraMingw}-g++-posix)
set(CMAKE_RC_COMPILER ${tolumbraMingw}-windres)

# Libraries and headers come from the mingw sysroot and from the cross-built
# prefixes named in CMAKE_PREFIX_PATH, never from the Linux system; programs
# that run during the build come from the Linux system.
set(CMAKE_FIND_ROOT_PATH /usr/${tolumbraMingw} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
