# slatewick_options: every target links it. The top CMakeLists.txt includes this file, and so
# does the fuzz target's build (tests/fuzz), so both compile the store's code alike.
option(SLATEWICK_WERROR "Treat compiler warnings as errors" OFF)
option(SLATEWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# Language level, warnings and the Qt defines we hold ourselves to.
add_library(slatewick_options INTERFACE)
target_compile_features(slatewick_options INTERFACE cxx_std_20)
target_compile_definitions(slatewick_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS
    $<$<BOOL:${SLATEWICK_X11}>:SLATEWICK_X11>)
# The warnings are GCC's and Clang's (mingw-w64's g++ among them); other compilers keep their own
# defaults.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
    target_compile_options(slatewick_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
    if(SLATEWICK_WERROR)
        target_compile_options(slatewick_options INTERFACE -Werror)
    endif()
elseif(SLATEWICK_WERROR)
    message(WARNING "SLATEWICK_WERROR has no flags for ${CMAKE_CXX_COMPILER_ID}")
endif()
if(SLATEWICK_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
        message(FATAL_ERROR "SLATEWICK_SANITIZE needs GCC or Clang")
    endif()
    target_compile_options(slatewick_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(slatewick_options INTERFACE -fsanitize=address,undefined)
endif()
