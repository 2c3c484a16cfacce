# Packs the Windows zip, unpacks it and converts an example with the zipped
# program under the emulator. Run with -D BUILD_DIR, WORK_DIR, EXAMPLE and
# EMULATOR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/unpacked")
get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
execute_process(COMMAND "${cmake_dir}/cpack" -G ZIP --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${out}\n${err}")
endif()
file(GLOB zips "${WORK_DIR}/*.zip")
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip, got: ${zips}")
endif()
file(ARCHIVE_EXTRACT INPUT "${zips}" DESTINATION "${WORK_DIR}/unpacked")
file(GLOB_RECURSE packed RELATIVE "${WORK_DIR}/unpacked" "${WORK_DIR}/unpacked/*")
list(SORT packed)
if(NOT packed STREQUAL "LICENSE;README.md;atloconv-batch.exe;atloconv.exe")
  message(FATAL_ERROR "unexpected contents: ${packed}")
endif()
execute_process(COMMAND ${EMULATOR} "${WORK_DIR}/unpacked/atloconv.exe" "${EXAMPLE}" "${WORK_DIR}/out.bmp"
                RESULT_VARIABLE result OUTPUT_VARIABLE out)
file(SIZE "${WORK_DIR}/out.bmp" size)
if(NOT result EQUAL 0 OR NOT size EQUAL 102518)
  message(FATAL_ERROR "the zipped program failed (${result}, ${size} bytes): ${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
