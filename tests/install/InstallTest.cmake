# Installs the build into a fresh prefix and builds consumers against it:
# a CMake project (shared and static library), a C++ program and the C
# embedding example through pkg-config, and runs the Python example; each
# converts the example, as the Python package does. Then packs the four .deb
# files, checks what each holds and what it depends on, and runs lintian on
# them. As root, with dpkg, it installs them into a scratch root (dpkg
# --root, with the system's own entries for their other dependencies),
# checks the program, the library and the Python package there, and purges
# them, checking that nothing of them is left; elsewhere it unpacks them
# there and checks the same. It never installs anything into the system,
# and fails when the machine's package list (dpkg-query) or any path of the
# packages on it changed while it ran.
#
# Run with -D BUILD_DIR, SOURCE_DIR, WORK_DIR, EXAMPLE, CXX_FLAGS,
# LINKER_FLAGS, GENERATOR, CXX, CC, PYTHON (empty: no Python example) and
# HARDENED (lintian must then see the hardening).

cmake_minimum_required(VERSION 3.25)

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

# The machine's own packages and files, to be found as they were at the end:
# the packages go into a scratch root, never into the system.
find_program(DPKG dpkg)
find_program(DPKG_QUERY dpkg-query)
# The files, links and folders of the packages that exist under `root`
# ("" for the system), one a line.
function(present_paths root out)
  set(present "")
  foreach(package IN LISTS packages)
    string(REPLACE "\n" ";" entries "${contents_${package}}")
    foreach(entry IN LISTS entries)
      if(entry MATCHES " \\./(.+)$")
        string(REGEX REPLACE " -> .*$" "" path "${root}/${CMAKE_MATCH_1}")
        if(EXISTS "${path}" OR IS_SYMLINK "${path}")
          string(APPEND present "${path}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} "${present}" PARENT_SCOPE)
endfunction()
# The machine's state in `out`: the lines of `dpkg-query -W` (what `dpkg -l`
# shows) for these packages and the packages' paths that exist, which the
# test must leave as they were; in `out`_others the lines of every other
# package, which another package tool at work may change meanwhile.
function(system_state out)
  set(ours "")
  set(others "")
  if(DPKG_QUERY)
    execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${binary:Package} \${db:Status-Abbrev} \${Version}\n"
                    OUTPUT_VARIABLE listed ERROR_QUIET)
    string(REPLACE "\n" ";" listed "${listed}")
    foreach(line IN LISTS listed)
      string(REGEX REPLACE "[: ].*$" "" name "${line}")
      if(name IN_LIST packages)
        string(APPEND ours "${line}\n")
      else()
        string(APPEND others "${line}\n")
      endif()
    endforeach()
  endif()
  present_paths("" paths)
  set(${out} "${ours}${paths}" PARENT_SCOPE)
  set(${out}_others "${others}" PARENT_SCOPE)
endfunction()
system_state(system_before)

# The packages' dependencies outside these four, as the system has them, so
# that dpkg checks every dependency in the scratch root as it would here.
function(stand_in_status root)
  set(status "")
  set(missing "")
  foreach(package IN LISTS packages)
    string(REGEX REPLACE "\\([^)]*\\)|\n" "" depends "${depends_${package}}")
    string(REGEX REPLACE "[ |]+" ";" depends "${depends}")
    string(REPLACE "," ";" depends "${depends}")
    foreach(name IN LISTS depends)
      string(REGEX REPLACE ":any$" "" name "${name}")
      if(name STREQUAL "" OR name IN_LIST packages OR name IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${name}")
      execute_process(COMMAND ${DPKG_QUERY} -s "${name}" RESULT_VARIABLE result OUTPUT_VARIABLE stanza ERROR_QUIET)
      if(result EQUAL 0 AND stanza MATCHES "(^|\n)Status: install ok installed\n")
        string(APPEND status "${stanza}\n")
        execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${binary:Package}\n" "${name}" OUTPUT_VARIABLE qualified)
        string(REPLACE "\n" ";" qualified "${qualified}")
        foreach(entry IN LISTS qualified)
          if(entry)
            file(TOUCH "${root}/var/lib/dpkg/info/${entry}.list")
          endif()
        endforeach()
      else()
        list(APPEND missing "${name}")
      endif()
    endforeach()
  endforeach()
  file(WRITE "${root}/var/lib/dpkg/status" "${status}")
  set(missing_depends "${missing}" PARENT_SCOPE)
endfunction()

# The scratch root: dpkg's admin folders, and a shell with the libraries it
# loads and /dev/null for the packages' scripts, which dpkg runs chrooted
# there.
function(make_scratch_root root)
  foreach(folder info updates triggers)
    file(MAKE_DIRECTORY "${root}/var/lib/dpkg/${folder}")
  endforeach()
  file(TOUCH "${root}/var/lib/dpkg/available")
  stand_in_status("${root}")
  set(missing_depends "${missing_depends}" PARENT_SCOPE)
  atlo_run(ldd /bin/sh)
  string(REGEX MATCHALL "(^|[ \t])/[^ \t\n]+" libraries "${last_output}")
  foreach(file /bin/sh ${libraries})
    string(STRIP "${file}" file)
    get_filename_component(folder "${root}${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    atlo_run(${CMAKE_COMMAND} -E copy "${file}" "${root}${file}")
  endforeach()
  file(MAKE_DIRECTORY "${root}/dev")
  execute_process(COMMAND mknod -m 0666 "${root}/dev/null" c 1 3 RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    file(TOUCH "${root}/dev/null")  # where no device may be made, a file takes what is written
  endif()
endfunction()

# Each package's state in the scratch root.
function(expect_root_status root wanted)
  foreach(package IN LISTS packages)
    execute_process(COMMAND ${DPKG_QUERY} "--root=${root}" -W -f=\${db:Status-Status} ${package}
                    OUTPUT_VARIABLE status ERROR_QUIET)
    if(NOT status STREQUAL "${wanted}" AND NOT (wanted STREQUAL "not-installed" AND status STREQUAL ""))
      message(FATAL_ERROR "${package} is \"${status}\" in the scratch root, not ${wanted}")
    endif()
  endforeach()
endfunction()

set(root "${WORK_DIR}/root")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0" AND DPKG AND DPKG_QUERY)
  make_scratch_root("${root}")
  set(force "")
  if(missing_depends)
    message(STATUS "not installed here, so not checked as dependencies: ${missing_depends}")
    set(force --force-depends)
  endif()
  atlo_run(${DPKG} "--root=${root}" ${force} -i ${debs})
  expect_root_status("${root}" installed)
  set(installed TRUE)
else()
  # dpkg sets each file's owner and runs the scripts chrooted: root's work.
  message(STATUS "the packages are unpacked, not installed with dpkg: that needs root and dpkg")
  foreach(deb IN LISTS debs)
    atlo_run(${DPKG_DEB} -x "${deb}" "${root}")
  endforeach()
  set(installed FALSE)
endif()

# In the scratch root the program converts, pkg-config finds the library
# through its sysroot, and Debian's python3 imports the package, which finds
# the library by its soname (on the loader's path, as the system's folder
# would be), not any other libatlo.so.1.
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
find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(SYSTEM_PYTHON)
  atlo_run(${CMAKE_COMMAND} -E env --unset=ATLO_LIBRARY "PYTHONPATH=${root}/usr/${python_dir}"
      "LD_LIBRARY_PATH=${root_libdir}" PYTHONDONTWRITEBYTECODE=1 "${SYSTEM_PYTHON}" -c
      "import sys, atlo\natlo.load(sys.argv[1]).save_bmp(sys.argv[2])\nprint(atlo.__file__)\nprint(open('/proc/self/maps').read())"
      "${EXAMPLE}" "${WORK_DIR}/installed-package.bmp")
  expect_bmp("${WORK_DIR}/installed-package.bmp" "packed Python package")
  # Its first line is the package's file; the process's map names every
  # library it loaded.
  string(REGEX MATCHALL "[^ \n]*libatlo\\.so[^ \n]*" loaded "${last_output}")
  list(REMOVE_DUPLICATES loaded)
  file(REAL_PATH "${root_libdir}/libatlo.so.1" packed_library)
  file(REAL_PATH "${root}/usr/${python_dir}" packed_python)
  string(FIND "${last_output}" "${packed_python}/atlo/" package_at)
  if(NOT package_at EQUAL 0 OR NOT loaded STREQUAL packed_library)
    message(FATAL_ERROR "the packed Python package did not run with the packed library: ${last_output}")
  endif()
endif()

if(installed)
  atlo_run(${DPKG} "--root=${root}" --purge ${packages})
  expect_root_status("${root}" not-installed)
  # Every file, link and folder of the packages is gone.
  present_paths("${root}" left)
  if(left)
    message(FATAL_ERROR "purged, and left behind:\n${left}")
  endif()
  message(STATUS "installed into a scratch root with dpkg, checked and purged")
endif()

system_state(system_after)
if(NOT system_after STREQUAL system_before)
  file(WRITE "${WORK_DIR}/system-before.txt" "${system_before}")
  file(WRITE "${WORK_DIR}/system-after.txt" "${system_after}")
  message(FATAL_ERROR "the machine's entries for these packages, or their files, changed during the test: compare "
                      "${WORK_DIR}/system-before.txt with system-after.txt")
endif()
if(NOT system_after_others STREQUAL system_before_others)
  message(STATUS "other packages of the machine changed while the test ran (another package tool at work)")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
