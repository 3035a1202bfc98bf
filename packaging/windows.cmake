# The Windows installer (cpack -G NSIS: Slatewick-1.00-win64.exe) and a zip of the same folder:
# slatewick.exe, the Qt DLLs it loads, the platform and style plugins Qt loads at run time, and the
# mingw runtime. There is no windeployqt in a cross build: the DLLs are read off the programs' PE
# imports with the mingw objdump (install(RUNTIME_DEPENDENCY_SET)).

install(TARGETS slatewick RUNTIME DESTINATION .)
# Qt finds its plugins in these folders beside the program.
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
    LIBRARY DESTINATION platforms RUNTIME DESTINATION platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
        LIBRARY DESTINATION styles RUNTIME DESTINATION styles)
endif()
# What is shipped, and the licence of each: NOTICES.txt names them, licences\ holds the texts,
# Debian's copyright files of the packages they come from (each lists every file's licence).
function(slatewick_package_version package out)
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" ${package}
        OUTPUT_VARIABLE version ERROR_QUIET RESULT_VARIABLE failed)
    if(failed OR version STREQUAL "")
        set(version "(version unknown)")
    endif()
    set(${out} "${version}" PARENT_SCOPE)
endfunction()
slatewick_package_version(qt6-base-dev SLATEWICK_QT_SOURCE_VERSION)
slatewick_package_version(mingw-w64-x86-64-dev SLATEWICK_MINGW_VERSION)
slatewick_package_version(fonts-dejavu-core SLATEWICK_DEJAVU_VERSION)
slatewick_package_version(gcc-mingw-w64-x86-64-posix-runtime SLATEWICK_GCC_VERSION)
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/NOTICES.txt.in NOTICES.txt @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/NOTICES.txt DESTINATION .)
set(licences
    "${PROJECT_SOURCE_DIR}/LICENSE=Slatewick.txt"
    "/usr/share/doc/libqt6core6/copyright=Qt.txt"
    "/usr/share/common-licenses/LGPL-3=LGPL-3.txt"
    "/usr/share/common-licenses/GPL-3=GPL-3.txt"
    "/usr/share/doc/mingw-w64-x86-64-dev/copyright=mingw-w64.txt"
    "/usr/share/doc/gcc-mingw-w64-base/copyright=GCC.txt"
    "/usr/share/doc/fonts-dejavu-core/copyright=DejaVu.txt")
foreach(pair IN LISTS licences)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(NOT EXISTS "${from}")
        message(FATAL_ERROR "The licence text ${from} is missing (scripts/deps.sh windows installs it)")
    endif()
    install(FILES "${from}" DESTINATION licences RENAME "${to}")
endforeach()

# The DLLs that the program and the plugins import, and theirs in turn, read with objdump, of
# them only what ships with the program (the system's DLLs are Windows' own). CMake's PE reader
# gives the names in lower case, which a case-sensitive disk does not find as Qt names its files
# (Qt6Core.dll): those are matched by name in any case. install(RUNTIME_DEPENDENCY_SET) would stop
# at them, hence the same steps by hand.
set(SLATEWICK_OBJDUMP ${CMAKE_OBJDUMP})
set(SLATEWICK_STRIP ${CMAKE_STRIP})
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-dlls.cmake.in windows-dlls.cmake @ONLY)
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/windows-dlls.cmake)

set(CPACK_PACKAGE_NAME Slatewick)
set(CPACK_PACKAGE_VENDOR "${SLATEWICK_PUBLISHER}")
set(CPACK_SLATEWICK_COPYRIGHT "${SLATEWICK_COPYRIGHT}")
set(CPACK_SLATEWICK_VERSION_QUAD "${SLATEWICK_VERSION_MAJOR}.${SLATEWICK_VERSION_MINOR}.0.0")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# The installer's script is the project's own (windows/NSIS.template.in): for all users or the
# user alone, a running Slatewick closed first, the entries Windows documents for Add/Remove.
list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}/windows")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${SLATEWICK_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "Slatewick-${CPACK_PACKAGE_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Slatewick)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Slatewick)
set(CPACK_GENERATOR "NSIS;ZIP")
set(CPACK_STRIP_FILES ON)
# The Start menu entry: Slatewick, for slatewick.exe.
set(CPACK_PACKAGE_EXECUTABLES slatewick Slatewick)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_DISPLAY_NAME Slatewick)
set(CPACK_NSIS_PACKAGE_NAME Slatewick)
set(CPACK_NSIS_INSTALLED_ICON_NAME slatewick.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/resources/icons/slatewick.ico)
# A 64-bit installer for a 64-bit program: it runs where the program runs (Wine without its
# 32-bit half included), and installs into the 64-bit Program Files.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
include(CPack)

if(SLATEWICK_BUILD_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME windows_installer
        COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/tests/e2e/windows/test_installer.py -v
        WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
    set_tests_properties(windows_installer PROPERTIES
        LABELS "windows;e2e;packaging"
        TIMEOUT 600
        RESOURCE_LOCK slatewick_wine_registry
        ENVIRONMENT "SLATEWICK_BUILD_DIR=${PROJECT_BINARY_DIR};SLATEWICK_WINE_RUN=${SLATEWICK_WINE_RUN};WINEPREFIX=${SLATEWICK_WINE_X11_PREFIX};SLATEWICK_BIN=$<TARGET_FILE:slatewick>")
endif()
