# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads, for std::thread and
# the C++ threading Qt uses). Programs built here run through Wine, so ctest runs the Windows tests.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DSLATEWICK_QT_WINDOWS=<Qt for Windows> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${MINGW_TRIPLE}-objdump)
set(CMAKE_STRIP ${MINGW_TRIPLE}-strip)

# Try-compiles re-read this file; they need the Qt prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SLATEWICK_QT_WINDOWS)
if(NOT SLATEWICK_QT_WINDOWS AND DEFINED ENV{SLATEWICK_QT_WINDOWS})
    set(SLATEWICK_QT_WINDOWS "$ENV{SLATEWICK_QT_WINDOWS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
if(SLATEWICK_QT_WINDOWS)
    list(APPEND CMAKE_FIND_ROOT_PATH "${SLATEWICK_QT_WINDOWS}")
    list(APPEND CMAKE_PREFIX_PATH "${SLATEWICK_QT_WINDOWS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's Qt tools (moc, rcc, uic) of the same version serve the cross build.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR AND EXISTS /usr/lib/x86_64-linux-gnu/cmake/Qt6HostInfo)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

find_program(SLATEWICK_WINE NAMES wine wine64)
if(SLATEWICK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${SLATEWICK_WINE}")
endif()
