# Installs the build into a fresh prefix, builds the consumer project against
# it and converts an example with it. Run with -D BUILD_DIR, SOURCE_DIR,
# WORK_DIR, EXAMPLE, CXX_FLAGS, LINKER_FLAGS and GENERATOR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file bin/atloconv include/atloconv/AtloImage.h share/man/man1/atloconv.1)
  if(NOT EXISTS "${prefix}/${file}" AND NOT EXISTS "${prefix}/${file}.exe")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer/consumer" "${EXAMPLE}" "${WORK_DIR}/out.bmp")
if(NOT last_output STREQUAL "80x20\n")
  message(FATAL_ERROR "unexpected output: ${last_output}")
endif()
file(SIZE "${WORK_DIR}/out.bmp" size)
if(NOT size EQUAL 102518)
  message(FATAL_ERROR "unexpected BMP size ${size}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
