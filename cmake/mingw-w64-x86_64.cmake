# Cross-building the Windows console program with MinGW-w64 on a Debian machine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The program is linked statically, so it needs only the DLLs every Windows has (KERNEL32
# and msvcrt); the tests run under wine. The compilers are the -posix ones, whose C++
# library has std::mutex and std::thread (protobuf's runtime needs them); linked statically,
# their thread library adds no DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# The libraries scripts/install-deps --windows cross-builds (protobuf, RE2, abseil) are
# installed in a prefix of their own, searched beside the MinGW sysroot.
set(CONTACTBOOK_WINDOWS_PREFIX /usr/local/contactbook-mingw64)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${CONTACTBOOK_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
