# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which
# has std::thread and std::mutex). Tests run under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(LMV_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${LMV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LMV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LMV_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LMV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs and test discovery run through Wine, in the project's own Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
