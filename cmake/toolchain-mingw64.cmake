# Cross-build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64). The programs run
# under Wine, so ctest works from Linux:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The "posix" thread model: the default "win32" one has no std::thread or std::mutex.
set(ORRINDALE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORRINDALE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORRINDALE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORRINDALE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORRINDALE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds only libraries built for Windows, never the host's: mingw-w64's own and, with
# -DORRINDALE_WINDOWS_DEPS=<folder> (printed by scripts/windows-deps.sh), the Publisher reader's.
set(ENV{PKG_CONFIG_PATH} "")
if(NOT "$CACHE{ORRINDALE_WINDOWS_DEPS}" STREQUAL "")
    set(ENV{PKG_CONFIG_LIBDIR}
        "$CACHE{ORRINDALE_WINDOWS_DEPS}/lib/pkgconfig:/usr/${ORRINDALE_MINGW_TRIPLE}/lib/pkgconfig")
elseif(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
    # (Checks that build a test project read this file again without the cache: they keep what
    # was set above.)
    set(ENV{PKG_CONFIG_LIBDIR} "/usr/${ORRINDALE_MINGW_TRIPLE}/lib/pkgconfig")
endif()

# mingw-w64 declares the POSIX reentrant time functions (localtime_r, gmtime_r) on request.
set(CMAKE_C_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS")
set(CMAKE_CXX_FLAGS_INIT "-D_POSIX_THREAD_SAFE_FUNCTIONS")

# Static runtime: the .exe files need no mingw DLLs beside them, under Wine or on a real machine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Programs with a wide entry point (wmain) add -municode themselves. The COM libraries (ole32,
# oleaut32, uuid) are linked by the targets that use them (src/office/com).

# ctest runs the Windows programs under Wine, in a prefix of their own (made on first use, about
# 8 s) and with Wine's debug chatter off. ORRINDALE_WINEPREFIX in the environment overrides the
# place.
if(DEFINED ENV{ORRINDALE_WINEPREFIX})
    set(ORRINDALE_WINEPREFIX "$ENV{ORRINDALE_WINEPREFIX}")
elseif(DEFINED ENV{TMPDIR})
    set(ORRINDALE_WINEPREFIX "$ENV{TMPDIR}/orrindale-wine")
else()
    set(ORRINDALE_WINEPREFIX "/tmp/orrindale-wine")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${ORRINDALE_WINEPREFIX} WINEDEBUG=-all
                                  WINEDLLOVERRIDES=winemenubuilder.exe=d wine)
