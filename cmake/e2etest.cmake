# End-to-end tests are Python 3 unittest scripts that drive the real program. Register one with:
#     slatewick_add_e2e(<test name> <script.py> [TIMEOUT <seconds>] [ARGS <unittest args>...]
#                       [LABELS <more labels>...] [ENVIRONMENT <VAR=value>...]
#                       [RESOURCE_LOCK <name>])
# It runs under ctest with the label e2e (and LABELS), the binary's path in $SLATEWICK_BIN (and
# ENVIRONMENT), and a timeout (default 300 s). ARGS go to unittest, e.g. a test class name, to run
# one script's classes as tests of their own that ctest can run side by side; tests that share a
# RESOURCE_LOCK run one at a time. A script whose tests all passed but some were skipped counts as
# skipped in ctest's report ("OK (skipped=N)" is what unittest prints only then), never as passed.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(slatewick_add_e2e name script)
    cmake_parse_arguments(PARSE_ARGV 2 E2E "" "TIMEOUT;RESOURCE_LOCK" "ARGS;LABELS;ENVIRONMENT")
    if(NOT E2E_TIMEOUT)
        set(E2E_TIMEOUT 300)
    endif()
    add_test(NAME ${name}
        COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/${script} -v ${E2E_ARGS}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(labels e2e ${E2E_LABELS})
    set(environment "SLATEWICK_BIN=$<TARGET_FILE:slatewick>" ${E2E_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES
        LABELS "${labels}"
        TIMEOUT ${E2E_TIMEOUT}
        ENVIRONMENT "${environment}"
        SKIP_REGULAR_EXPRESSION "\nOK \\(skipped=[0-9]+\\)")
    if(E2E_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${E2E_RESOURCE_LOCK})
    endif()
endfunction()
