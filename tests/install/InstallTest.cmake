# Installs the build into a fresh prefix and builds two consumers against it,
# one through the CMake package and one through pkg-config, each converting
# an example; then packs the .deb files, unpacks them into a scratch root,
# converts the example with the packed program and runs lintian on them
# where the tools are there. Run with -D BUILD_DIR, SOURCE_DIR, WORK_DIR,
# EXAMPLE, CXX_FLAGS, LINKER_FLAGS, GENERATOR and CXX.

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

# Fails unless `file` is the BMP of the example.
function(expect_bmp file what)
  file(SIZE "${file}" size)
  if(NOT size EQUAL 102518)
    message(FATAL_ERROR "${what}: unexpected BMP size ${size}")
  endif()
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(file bin/atloconv include/atloconv/AtloImage.h share/man/man1/atloconv.1)
  if(NOT EXISTS "${prefix}/${file}" AND NOT EXISTS "${prefix}/${file}.exe" AND NOT EXISTS "${prefix}/${file}.gz")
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
expect_bmp("${WORK_DIR}/out.bmp" "CMake consumer")

# Without CMake: the flags pkg-config gives, and nothing else.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG AND CXX)
  file(GLOB pc_file "${prefix}/lib*/pkgconfig/atloconv.pc" "${prefix}/lib/*/pkgconfig/atloconv.pc")
  if(NOT pc_file)
    message(FATAL_ERROR "atloconv.pc not installed")
  endif()
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  run(${PKG_CONFIG} --cflags --libs atloconv)
  string(STRIP "${last_output}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
  run(${CXX} -std=c++17 ${cxx_flags} "${SOURCE_DIR}/tests/install/consumer/main.cpp" ${pc_flags}
      -o "${WORK_DIR}/pc-consumer")
  run("${WORK_DIR}/pc-consumer" "${EXAMPLE}" "${WORK_DIR}/pc.bmp")
  expect_bmp("${WORK_DIR}/pc.bmp" "pkg-config consumer")
endif()

# The Debian packages, unpacked into a scratch root.
find_program(DPKG_DEB dpkg-deb)
if(DPKG_DEB AND EXISTS "${BUILD_DIR}/CPackConfig.cmake")
  get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
  run("${cmake_dir}/cpack" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/deb")
  file(GLOB debs "${WORK_DIR}/deb/*.deb")
  list(LENGTH debs count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "expected atloconv and atloconv-dev packages, got: ${debs}")
  endif()
  foreach(deb IN LISTS debs)
    run(${DPKG_DEB} -x "${deb}" "${WORK_DIR}/root")
  endforeach()
  run("${WORK_DIR}/root/usr/bin/atloconv" "${EXAMPLE}" "${WORK_DIR}/deb.bmp")
  expect_bmp("${WORK_DIR}/deb.bmp" "packed program")
  file(GLOB program_deb "${WORK_DIR}/deb/atloconv_*.deb")
  run(${DPKG_DEB} -f "${program_deb}" Depends)
  if(NOT last_output MATCHES "libc6")
    message(FATAL_ERROR "the program's package does not depend on the C library: ${last_output}")
  endif()
  find_program(LINTIAN lintian)
  if(LINTIAN)
    execute_process(COMMAND ${LINTIAN} ${debs} OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(out MATCHES "(^|\n)E: ")
      message(FATAL_ERROR "lintian reports errors:\n${out}")
    endif()
  endif()
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
