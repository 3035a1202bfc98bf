# What the Windows build needs beyond the toolchain file: where the DLLs that its programs load are
# found (Qt's and the mingw runtime's), and a wrapper that runs its programs under Wine with them,
# in a Wine prefix of this build folder. ctest runs the Windows tests through that wrapper.

# One name for who makes Slatewick, in the version resources and the installer, and the copyright
# line of the licence.
set(SLATEWICK_PUBLISHER "Slatewick contributors")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE SLATEWICK_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

# The mingw runtime DLLs lie beside the compiler's libraries.
set(SLATEWICK_WINDOWS_RUNTIME_DIRS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        message(FATAL_ERROR "The mingw runtime ${dll} is missing")
    endif()
    get_filename_component(dll_dir "${dll_path}" DIRECTORY)
    get_filename_component(dll_dir "${dll_dir}" REALPATH)
    list(APPEND SLATEWICK_WINDOWS_RUNTIME_DIRS "${dll_dir}")
endforeach()
list(REMOVE_DUPLICATES SLATEWICK_WINDOWS_RUNTIME_DIRS)

if(SLATEWICK_BUILD_TESTS)
    find_program(SLATEWICK_WINE NAMES wine REQUIRED)
    find_program(SLATEWICK_WINESERVER NAMES wineserver REQUIRED)
    # Windows sees the host's root as drive Z:.
    list(TRANSFORM SLATEWICK_WINDOWS_RUNTIME_DIRS PREPEND "Z:" OUTPUT_VARIABLE wine_path)
    string(REPLACE "/" "\\" wine_path "${wine_path}")
    set(SLATEWICK_WINE_PREFIX "${PROJECT_BINARY_DIR}/wineprefix")
    # The tests on X have a prefix of their own: a Wine prefix has one desktop, and its graphics
    # driver is chosen by the first program that runs there, which for the unit tests is one
    # without a display.
    set(SLATEWICK_WINE_X11_PREFIX "${PROJECT_BINARY_DIR}/wineprefix-x11")
    set(SLATEWICK_WINE_RUN "${PROJECT_BINARY_DIR}/wine-run")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${SLATEWICK_WINE_RUN} @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${SLATEWICK_WINE_RUN}")
endif()
