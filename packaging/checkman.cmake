# Renders MAN_PAGE with man and fails on any warning groff gives (what lintian reports too).
execute_process(COMMAND man --warnings -E UTF-8 -l -Tutf8 -Z ${MAN_PAGE}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE warnings TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man ${MAN_PAGE} (exit ${result}):\n${warnings}")
endif()
