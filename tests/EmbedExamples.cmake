# Converts every example with the program and with the embedding examples
# (the C one, and the Python one where PYTHON is given), which must write
# the same bytes. Run with -D PROGRAM, C_EXAMPLE, PYTHON, PY_EXAMPLE,
# LIBRARY (for the Python example), EXAMPLES and WORK_DIR.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/../cmake/CheckedRun.cmake")

function(expect_same expected actual what)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${expected}" "${actual}" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${what} differs from the program's BMP")
  endif()
endfunction()

file(GLOB pictures "${EXAMPLES}/*.at")
if(NOT pictures)
  message(FATAL_ERROR "no examples in ${EXAMPLES}")
endif()
if(NOT PYTHON)
  message(STATUS "the Python example is skipped: no Python, or a library built with the sanitizers")
endif()
foreach(picture IN LISTS pictures)
  get_filename_component(name "${picture}" NAME_WE)
  atlo_run("${PROGRAM}" "${picture}" "${WORK_DIR}/${name}.bmp")
  atlo_run("${C_EXAMPLE}" "${picture}" "${WORK_DIR}/${name}-c.bmp")
  expect_same("${WORK_DIR}/${name}.bmp" "${WORK_DIR}/${name}-c.bmp" "convert.c's BMP of ${name}")
  if(PYTHON)
    atlo_run(${CMAKE_COMMAND} -E env "ATLO_LIBRARY=${LIBRARY}" "${PYTHON}" "${PY_EXAMPLE}" "${picture}"
        "${WORK_DIR}/${name}-py.bmp")
    expect_same("${WORK_DIR}/${name}.bmp" "${WORK_DIR}/${name}-py.bmp" "convert.py's BMP of ${name}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
