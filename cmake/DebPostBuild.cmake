# Run by CPack after it has made the .deb files (CPACK_POST_BUILD_SCRIPTS):
# finishes each as Debian's own tools would have. Strips the compiler's
# .comment and .note sections from every program and library, as dh_strip
# does; gives libatlo1 an ldconfig trigger instead of CPack's scripts that
# call ldconfig, and a symbols file (dpkg-gensymbols, from
# cmake/libatlo1.symbols) beside its shlibs file;
# marks the library packages Multi-Arch: same (CPack has no setting for it);
# then writes the checksums anew and packs the package again.

find_program(ATLO_DPKG_DEB dpkg-deb)
find_program(ATLO_DPKG_GENSYMBOLS dpkg-gensymbols)
if(NOT ATLO_DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb is needed to finish the packages")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/CheckedRun.cmake")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(deb_name "${deb}" NAME)
  string(REGEX REPLACE "_.*" "" package "${deb_name}")
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  atlo_run(${ATLO_DPKG_DEB} -R "${deb}" "${tree}")

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  foreach(file IN LISTS files)
    set(path "${tree}/${file}")
    if(IS_SYMLINK "${path}")
      continue()
    endif()
    file(READ "${path}" magic LIMIT 8 HEX)
    if(CPACK_ATLO_STRIP AND magic MATCHES "^7f454c46")
      atlo_run(${CPACK_ATLO_STRIP} --remove-section=.comment --remove-section=.note "${path}")
    elseif(CPACK_ATLO_STRIP AND magic STREQUAL "213c617263683e0a")  # "!<arch>\n"
      atlo_run(${CPACK_ATLO_STRIP} --strip-debug --remove-section=.comment --remove-section=.note
               --enable-deterministic-archives "${path}")
    endif()
  endforeach()

  # The libraries of two architectures can be installed side by side.
  if(package IN_LIST CPACK_ATLO_MULTIARCH_SAME)
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT control MATCHES "\nMulti-Arch:")
      string(STRIP "${control}" control)  # CPack ends it with a blank line
      file(WRITE "${tree}/DEBIAN/control" "${control}\nMulti-Arch: same\n")
    endif()
  endif()

  if(package MATCHES "^libatlo[0-9]+$")
    file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
    file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
    if(ATLO_DPKG_GENSYMBOLS)
      file(GLOB libraries "${tree}/${CPACK_ATLO_LIBDIR}/lib*.so.*")
      list(FILTER libraries EXCLUDE REGEX "\\.so\\.[0-9]+$")  # the links
      set(library_options "")
      foreach(library IN LISTS libraries)
        list(APPEND library_options "-e${library}")
      endforeach()
      # The committed symbols file gives each symbol version the release
      # that added it (cmake/libatlo.map), so that a program needs only the
      # libatlo1 of the calls it uses; -c4 fails on a symbol it does not
      # cover.
      atlo_run(${ATLO_DPKG_GENSYMBOLS} -q -c4 -v${CPACK_PACKAGE_VERSION} -p${package} -P${tree}
               -I${CPACK_ATLO_SYMBOLS_FILE} -O${tree}/DEBIAN/symbols ${library_options})
    endif()
  endif()

  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${tree}/${file}")
      file(MD5 "${tree}/${file}" sum)
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")

  file(REMOVE "${deb}")
  atlo_run(${ATLO_DPKG_DEB} --root-owner-group -Zxz -b "${tree}" "${deb}")
  file(REMOVE_RECURSE "${tree}")
endforeach()
