# The Windows installer (cpack -G NSIS: Slatewick-1.00-win64.exe) and a zip of the same folder:
# slatewick.exe, the Qt DLLs it loads, the platform and style plugins Qt loads at run time, and the
# mingw runtime. There is no windeployqt in a cross build: the DLLs are read off the programs' PE
# imports with the mingw objdump (install(RUNTIME_DEPENDENCY_SET)).

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${CMAKE_OBJDUMP})

install(TARGETS slatewick RUNTIME_DEPENDENCY_SET slatewick_dlls RUNTIME DESTINATION .)
# Qt finds its plugins in these folders beside the program.
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
    RUNTIME_DEPENDENCY_SET slatewick_dlls LIBRARY DESTINATION platforms RUNTIME DESTINATION platforms)
if(TARGET Qt6::QWindowsVistaStylePlugin)
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
        RUNTIME_DEPENDENCY_SET slatewick_dlls LIBRARY DESTINATION styles RUNTIME DESTINATION styles)
endif()
# The button font travels inside the program; its licence asks for its notice beside it.
install(FILES /usr/share/doc/fonts-dejavu-core/copyright DESTINATION . RENAME DejaVu-fonts-licence.txt)
# Only what ships with the program; the system's DLLs are Windows' own.
install(RUNTIME_DEPENDENCY_SET slatewick_dlls DESTINATION .
    PRE_INCLUDE_REGEXES "^[Qq][Tt]6" "^lib(stdc\\+\\+-6|gcc_s_seh-1|winpthread-1)\\.dll$"
    PRE_EXCLUDE_REGEXES ".*"
    DIRECTORIES ${SLATEWICK_WINDOWS_RUNTIME_DIRS})

set(CPACK_PACKAGE_NAME Slatewick)
set(CPACK_PACKAGE_VENDOR "Slatewick developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "1.00")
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
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/resources/icons/slatewick.ico)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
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
        ENVIRONMENT "SLATEWICK_BUILD_DIR=${PROJECT_BINARY_DIR};SLATEWICK_WINE_RUN=${SLATEWICK_WINE_RUN};WINEPREFIX=${SLATEWICK_WINE_PREFIX};SLATEWICK_BIN=$<TARGET_FILE:slatewick>")
endif()
