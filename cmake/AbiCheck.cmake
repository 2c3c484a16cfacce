# Fails unless the shared library LIBRARY keeps the ABI of the baseline
# BASELINE (an abidw dump of a released build, kept in abi/): abidiff may
# find added functions and nothing else. A removed or changed function or
# variable, or a changed type they reach, fails. The library must carry its
# debug information. SUPPRESSIONS lists the changes that are known to keep
# the ABI (abi/libatlo.abignore says why). Run with -D ABIDIFF=...
# -D BASELINE=... -D SUPPRESSIONS=... -D LIBRARY=...

execute_process(COMMAND ${ABIDIFF} --no-added-syms --fail-no-debug-info --suppressions "${SUPPRESSIONS}"
                        "${BASELINE}" "${LIBRARY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the library breaks the ABI of ${BASELINE} (abidiff exit ${result}):\n${out}${err}")
endif()
message(STATUS "the ABI of ${BASELINE} is kept")
