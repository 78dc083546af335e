# Runs one Windows test program under Wine (cmake -DEXE=... -DLOG=... -P wine-test.cmake).
# Qt Test's exit code is its count of failures.
file(REMOVE "${LOG}")
execute_process(COMMAND wine "${EXE}" -o "${LOG},txt" RESULT_VARIABLE rc)
if(EXISTS "${LOG}")
    file(READ "${LOG}" out)
    message("${out}")
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE}: exit code ${rc}")
endif()
