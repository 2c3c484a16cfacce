# Installs the build into a fresh prefix and builds consumers against it:
# a CMake project (shared and static library), a C++ program and the C
# embedding example through pkg-config, and runs the Python example; each
# converts the example, as the Python package does. Then packs the four .deb
# files, checks what each holds and what it depends on, unpacks them into a
# scratch root and does the same there, and runs lintian on them. As root,
# with dpkg, and when none of the packages is installed already, it also
# installs them for real, checks the installed program, library and Python
# package, and always removes them again, checking that nothing of them is
# left.
#
# Run with -D BUILD_DIR, SOURCE_DIR, WORK_DIR, EXAMPLE, CXX_FLAGS,
# LINKER_FLAGS, GENERATOR, CXX, CC, PYTHON (empty: no Python example) and
# HARDENED (lintian must then see the hardening).

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(embed "${SOURCE_DIR}/examples/embed")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
separate_arguments(link_flags UNIX_COMMAND "${LINKER_FLAGS}")

# Fails unless `file` is the BMP of the example, byte for byte what the
# installed program writes (the reference, made first).
set(reference "${WORK_DIR}/reference.bmp")
function(expect_bmp file what)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${what}: no BMP")
  endif()
  file(SIZE "${file}" size)
  if(NOT size EQUAL 102518)
    message(FATAL_ERROR "${what}: unexpected BMP size ${size}")
  endif()
  if(EXISTS "${reference}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${reference}" "${file}" RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "${what}: not the program's BMP")
    endif()
  endif()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckedRun.cmake")

# pkg-config's flags for the library, checked to be plain paths, in
# `pc_flags`. The environment says which .pc file it reads.
function(pkg_config_flags)
  atlo_run(${PKG_CONFIG} --cflags --libs atloconv)
  string(STRIP "${last_output}" flags)
  if(flags MATCHES "\\.\\." OR NOT flags MATCHES "-latlo")
    message(FATAL_ERROR "pkg-config gives: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(pc_flags "${flags}" PARENT_SCOPE)
endfunction()

# Builds the C++ consumer and the C example with pkg-config's flags into
# `dir` and converts the example with each, and with the Python example and
# the Python package found in `pythondir` where there is Python, the library
# found in `libdir`.
function(convert_with_pkg_config dir libdir pythondir)
  pkg_config_flags()
  file(MAKE_DIRECTORY "${dir}")
  atlo_run(${CXX} -std=c++17 ${cxx_flags} "${SOURCE_DIR}/tests/install/consumer/main.cpp" ${pc_flags}
      -o "${dir}/pc-consumer")
  atlo_run(${CC} ${link_flags} "${embed}/convert.c" ${pc_flags} -o "${dir}/convert")
  set(env ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${libdir}")
  atlo_run(${env} "${dir}/pc-consumer" "${EXAMPLE}" "${dir}/pc.bmp")
  expect_bmp("${dir}/pc.bmp" "pkg-config consumer")
  atlo_run(${env} "${dir}/convert" "${EXAMPLE}" "${dir}/c.bmp")
  expect_bmp("${dir}/c.bmp" "C example")
  if(PYTHON)
    file(GLOB library "${libdir}/libatlo.so.[0-9]")
    atlo_run(${env} "ATLO_LIBRARY=${library}" "${PYTHON}" "${embed}/convert.py" "${EXAMPLE}" "${dir}/py.bmp")
    expect_bmp("${dir}/py.bmp" "Python example")
    atlo_run(${env} "ATLO_LIBRARY=${library}" "PYTHONPATH=${pythondir}" PYTHONDONTWRITEBYTECODE=1 "${PYTHON}" -c
        "import sys, atlo\natlo.load(sys.argv[1]).save_bmp(sys.argv[2])" "${EXAMPLE}" "${dir}/package.bmp")
    expect_bmp("${dir}/package.bmp" "Python package")
  endif()
endfunction()

atlo_run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
file(GLOB libdir LIST_DIRECTORIES true "${prefix}/lib/*-linux-gnu" "${prefix}/lib64")
if(NOT libdir)
  set(libdir "${prefix}/lib")
endif()
set(python_dir lib/python3/dist-packages)
foreach(file bin/atloconv bin/atloconv-batch include/atloconv/AtloImage.h include/atloconv/atloconv.h
             include/atloconv/Version.h share/man/man1/atloconv.1 share/man/man1/atloconv-batch.1
             ${python_dir}/atlo/__init__.py ${python_dir}/atlo/py.typed)
  if(NOT EXISTS "${prefix}/${file}" AND NOT EXISTS "${prefix}/${file}.gz")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file libatlo.a libatlo.so libatlo.so.1 pkgconfig/atloconv.pc cmake/Atloconv/AtloconvConfig.cmake)
  if(NOT EXISTS "${libdir}/${file}")
    message(FATAL_ERROR "not installed: ${libdir}/${file}")
  endif()
endforeach()
atlo_run("${prefix}/bin/atloconv" "${EXAMPLE}" "${WORK_DIR}/program.bmp")
expect_bmp("${WORK_DIR}/program.bmp" "installed program")
file(RENAME "${WORK_DIR}/program.bmp" "${reference}")

atlo_run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/install/consumer" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
atlo_run(${CMAKE_COMMAND} --build "${WORK_DIR}/consumer")
foreach(consumer consumer consumer_static)
  atlo_run("${WORK_DIR}/consumer/${consumer}" "${EXAMPLE}" "${WORK_DIR}/${consumer}.bmp")
  if(NOT last_output STREQUAL "80x20\n")
    message(FATAL_ERROR "unexpected output: ${last_output}")
  endif()
  expect_bmp("${WORK_DIR}/${consumer}.bmp" "CMake ${consumer}")
endforeach()

# Without CMake: the flags pkg-config gives, and nothing else.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG AND CXX AND CC)
  set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
  convert_with_pkg_config("${WORK_DIR}/pc" "${libdir}" "${prefix}/${python_dir}")
  unset(ENV{PKG_CONFIG_PATH})
endif()

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB OR NOT EXISTS "${BUILD_DIR}/CPackConfig.cmake")
  file(REMOVE_RECURSE "${WORK_DIR}")
  return()
endif()

# The Debian packages: what each holds and needs.
get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
atlo_run("${cmake_dir}/cpack" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/deb")
set(packages libatlo1 libatlo-dev atloconv python3-atlo)
set(debs "")
foreach(package IN LISTS packages)
  file(GLOB deb "${WORK_DIR}/deb/${package}_*.deb")
  if(NOT deb)
    message(FATAL_ERROR "no ${package} package")
  endif()
  list(APPEND debs "${deb}")
  set(deb_${package} "${deb}")
  atlo_run(${DPKG_DEB} -c "${deb}")
  set(contents_${package} "${last_output}")
  atlo_run(${DPKG_DEB} -f "${deb}" Depends)
  set(depends_${package} "${last_output}")
  atlo_run(${DPKG_DEB} -f "${deb}" Architecture)
  set(architecture_${package} "${last_output}")
endforeach()
file(GLOB all_debs "${WORK_DIR}/deb/*.deb")
list(LENGTH all_debs count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected the four packages, got: ${all_debs}")
endif()
# path regex, package
set(expected_files
  "usr/lib/[a-z0-9_]+-linux-gnu/libatlo\\.so\\.1 " libatlo1
  "usr/share/doc/libatlo1/copyright" libatlo1
  "usr/share/doc/libatlo1/changelog\\.gz" libatlo1
  "usr/lib/[a-z0-9_]+-linux-gnu/libatlo\\.so " libatlo-dev
  "usr/lib/[a-z0-9_]+-linux-gnu/libatlo\\.a" libatlo-dev
  "usr/lib/[a-z0-9_]+-linux-gnu/pkgconfig/atloconv\\.pc" libatlo-dev
  "usr/lib/[a-z0-9_]+-linux-gnu/cmake/Atloconv/AtloconvConfig\\.cmake" libatlo-dev
  "usr/include/atloconv/atloconv\\.h" libatlo-dev
  "usr/share/doc/libatlo-dev/copyright" libatlo-dev
  "usr/bin/atloconv" atloconv
  "usr/share/man/man1/atloconv\\.1\\.gz" atloconv
  "usr/bin/atloconv-batch" atloconv
  "usr/share/man/man1/atloconv-batch\\.1\\.gz" atloconv
  "usr/share/doc/atloconv/copyright" atloconv
  "usr/share/doc/atloconv/changelog\\.gz" atloconv
  "usr/lib/python3/dist-packages/atlo/__init__\\.py" python3-atlo
  "usr/lib/python3/dist-packages/atlo/py\\.typed" python3-atlo
  "usr/share/doc/python3-atlo/copyright" python3-atlo)
while(expected_files)
  list(POP_FRONT expected_files pattern package)
  if(NOT contents_${package} MATCHES "\\./${pattern}")
    message(FATAL_ERROR "${package} does not hold ${pattern}:\n${contents_${package}}")
  endif()
endwhile()
if(contents_atloconv MATCHES "libatlo" OR contents_libatlo1 MATCHES "include/"
   OR contents_python3-atlo MATCHES "__pycache__|\\.pyc|\\.so")
  message(FATAL_ERROR "a file in the wrong package")
endif()
if(NOT depends_atloconv MATCHES "libc6" OR NOT depends_libatlo-dev MATCHES "libatlo1 \\(= "
   OR NOT depends_python3-atlo MATCHES "^python3, libatlo1 \\(>= ")
  message(FATAL_ERROR "unexpected dependencies: ${depends_atloconv} / ${depends_libatlo-dev} / ${depends_python3-atlo}")
endif()
if(NOT architecture_python3-atlo MATCHES "^all\n")
  message(FATAL_ERROR "python3-atlo is for one architecture: ${architecture_python3-atlo}")
endif()

# Unpacked into a scratch root: the program converts, and pkg-config finds
# the library there through its sysroot.
set(root "${WORK_DIR}/root")
foreach(deb IN LISTS debs)
  atlo_run(${DPKG_DEB} -x "${deb}" "${root}")
endforeach()
atlo_run("${root}/usr/bin/atloconv" "${EXAMPLE}" "${WORK_DIR}/deb.bmp")
expect_bmp("${WORK_DIR}/deb.bmp" "packed program")
file(GLOB root_libdir LIST_DIRECTORIES true "${root}/usr/lib/*-linux-gnu")
if(PKG_CONFIG AND CXX AND CC)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${root}")
  set(ENV{PKG_CONFIG_LIBDIR} "${root_libdir}/pkgconfig")
  convert_with_pkg_config("${WORK_DIR}/unpacked" "${root_libdir}" "${root}/usr/${python_dir}")
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
  unset(ENV{PKG_CONFIG_LIBDIR})
endif()

find_program(LINTIAN lintian)
if(LINTIAN)
  # Lintian leaves files in its temporary folder: give it one of its own.
  set(lintian_tmp "${WORK_DIR}/lintian-tmp")
  file(MAKE_DIRECTORY "${lintian_tmp}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${lintian_tmp} ${LINTIAN} --pedantic -I ${debs}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE "${lintian_tmp}")
  message(STATUS "lintian --pedantic -I:\n${out}")
  if(out MATCHES "(^|\n)[EW]: " OR (HARDENED AND out MATCHES "hardening-"))
    message(FATAL_ERROR "lintian reports faults:\n${out}")
  endif()
endif()

# For real, where this may be done.
find_program(DPKG dpkg)
find_program(DPKG_QUERY dpkg-query)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0" OR NOT DPKG OR NOT DPKG_QUERY)
  message(STATUS "the packages are not installed for real: that needs root and dpkg")
  file(REMOVE_RECURSE "${WORK_DIR}")
  return()
endif()
# Two runs of this test on one machine take turns.
if(EXISTS /run/lock)
  file(LOCK /run/lock/atloconv-package-test.lock GUARD PROCESS TIMEOUT 600 RESULT_VARIABLE locked)
endif()
foreach(package IN LISTS packages)
  execute_process(COMMAND ${DPKG_QUERY} -W -f=\${db:Status-Status} ${package} OUTPUT_VARIABLE status ERROR_QUIET)
  if(status AND NOT status STREQUAL "not-installed")
    message(STATUS "the packages are not installed for real: ${package} is there already (${status})")
    file(REMOVE_RECURSE "${WORK_DIR}")
    return()
  endif()
endforeach()

# dpkg waits for no one: another package tool at work makes it try again.
function(dpkg_retrying)
  foreach(attempt RANGE 60)
    execute_process(COMMAND ${DPKG} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(result EQUAL 0 OR NOT err MATCHES "lock")
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 2)
  endforeach()
  set(dpkg_result "${result}" PARENT_SCOPE)
  set(dpkg_output "${out}${err}" PARENT_SCOPE)
endfunction()

# From here on every failure is collected, and nothing may stop the script
# (no atlo_run(), no file() of what may be missing), so that the packages are
# always removed before the test fails.
set(failures "")
dpkg_retrying(-i ${debs})
if(NOT dpkg_result EQUAL 0)
  string(APPEND failures "dpkg -i failed: ${dpkg_output}\n")
else()
  execute_process(COMMAND atloconv "${EXAMPLE}" "${WORK_DIR}/installed.bmp" RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${reference}" "${WORK_DIR}/installed.bmp"
                  RESULT_VARIABLE differ)
  if(NOT result EQUAL 0 OR NOT differ EQUAL 0)
    string(APPEND failures "the installed program does not convert (${result})\n")
  endif()
  if(PKG_CONFIG AND CC)
    execute_process(COMMAND ${PKG_CONFIG} --cflags --libs atloconv OUTPUT_VARIABLE flags
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR flags MATCHES "\\.\\." OR NOT flags MATCHES "-latlo")
      string(APPEND failures "the installed pkg-config file gives: ${flags}\n")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    execute_process(COMMAND ${CC} ${link_flags} "${embed}/convert.c" ${flags} -o "${WORK_DIR}/installed-convert"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(result EQUAL 0)
      # The system's loader finds the library: no path is given.
      execute_process(COMMAND "${WORK_DIR}/installed-convert" "${EXAMPLE}" "${WORK_DIR}/installed-c.bmp"
                      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${reference}" "${WORK_DIR}/installed-c.bmp"
                    RESULT_VARIABLE differ)
    if(NOT result EQUAL 0 OR NOT differ EQUAL 0)
      string(APPEND failures "the C example against the installed library fails: ${out}${err}\n")
    endif()
  endif()
  if(PYTHON)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ATLO_LIBRARY "${PYTHON}" "${embed}/convert.py"
                            "${EXAMPLE}" "${WORK_DIR}/installed-py.bmp"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${reference}" "${WORK_DIR}/installed-py.bmp"
                    RESULT_VARIABLE differ)
    if(NOT result EQUAL 0 OR NOT differ EQUAL 0)
      string(APPEND failures "the Python example against the installed library fails: ${err}\n")
    endif()
  endif()
  # Debian's own python3 imports the installed package, which finds the
  # installed library by its soname.
  find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(SYSTEM_PYTHON)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ATLO_LIBRARY --unset=PYTHONPATH "${SYSTEM_PYTHON}" -c
                            "import sys, atlo\natlo.load(sys.argv[1]).save_bmp(sys.argv[2])"
                            "${EXAMPLE}" "${WORK_DIR}/installed-package.bmp"
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${reference}" "${WORK_DIR}/installed-package.bmp"
                    RESULT_VARIABLE differ)
    if(NOT result EQUAL 0 OR NOT differ EQUAL 0)
      string(APPEND failures "the installed Python package fails: ${err}\n")
    endif()
  endif()
endif()

dpkg_retrying(--purge ${packages})
if(NOT dpkg_result EQUAL 0)
  string(APPEND failures "dpkg --purge failed: ${dpkg_output}\n")
endif()
foreach(package IN LISTS packages)
  execute_process(COMMAND ${DPKG_QUERY} -W -f=\${db:Status-Status} ${package} OUTPUT_VARIABLE status ERROR_QUIET)
  if(status AND NOT status STREQUAL "not-installed")
    string(APPEND failures "${package} is still ${status}\n")
  endif()
  # Every file and link of the package is gone (the folders are shared).
  string(REPLACE "\n" ";" entries "${contents_${package}}")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^[-l][^ ]* .* \\./(.+)$")
      continue()
    endif()
    string(REGEX REPLACE " -> .*$" "" path "/${CMAKE_MATCH_1}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      string(APPEND failures "left behind: ${path}\n")
    endif()
  endforeach()
endforeach()
foreach(folder usr/include/atloconv usr/share/doc/atloconv usr/share/doc/libatlo1 usr/share/doc/libatlo-dev
               usr/lib/python3/dist-packages/atlo usr/share/doc/python3-atlo)
  if(EXISTS "/${folder}")
    string(APPEND failures "left behind: /${folder}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "installed for real:\n${failures}")
endif()
message(STATUS "installed for real, checked and removed")
file(REMOVE_RECURSE "${WORK_DIR}")
