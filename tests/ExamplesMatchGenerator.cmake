# Regenerates the examples and the fuzz seeds into WORK_DIR and fails when
# any differs from the committed copy. Run with -D PYTHON, SOURCE_DIR and
# WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${PYTHON}" "${SOURCE_DIR}/tools/make_examples.py" --out "${WORK_DIR}/examples"
                        --corpus "${WORK_DIR}/corpus" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "tools/make_examples.py failed")
endif()
foreach(pair "examples;examples" "corpus;tests/fuzz/corpus")
  list(GET pair 0 made)
  list(GET pair 1 committed)
  file(GLOB names RELATIVE "${WORK_DIR}/${made}" "${WORK_DIR}/${made}/*")
  foreach(name ${names})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/${made}/${name}" "${SOURCE_DIR}/${committed}/${name}"
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      message(FATAL_ERROR "${committed}/${name} is not what tools/make_examples.py writes")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
