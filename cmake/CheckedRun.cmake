# atlo_run(COMMAND...): runs a command from a CMake script and stops the
# script with the command, its status and everything it printed when it
# fails. Its standard output is left in `last_output` in the caller's scope.
function(atlo_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()
