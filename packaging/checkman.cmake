# Renders each of MAN_PAGES (separated by "|", as ctest splits a ;-list) with man and fails on any warning groff gives (what lintian
# reports too).
string(REPLACE "|" ";" pages "${MAN_PAGES}")
foreach(page IN LISTS pages)
    execute_process(COMMAND man --warnings -E UTF-8 -l -Tutf8 -Z ${page}
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE warnings TIMEOUT 60)
    if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "man ${page} (exit ${result}):\n${warnings}")
    endif()
endforeach()
