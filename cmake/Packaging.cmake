# Installation and packages.
#
# Four components, one Debian package each, laid out as Debian lays out a
# library: "runtime" (libatlo1: the shared library), "dev" (libatlo-dev: the
# headers, the static library, the libatlo.so link, a CMake package with
# targets Atloconv::atlo (shared) and Atloconv::atlo_static, a pkg-config
# file), "program" (atloconv: the two programs, atloconv and atloconv-batch,
# and their manual pages) and "python"
# (python3-atlo: the Python package, cmake/PythonPackage.cmake). With the
# prefix /usr the libraries go to the multiarch folder (lib/<triplet>), as
# GNUInstallDirs has it. Windows installs the program only, as a zip.
include(CMakePackageConfigHelpers)

if(WIN32)
  set(ATLO_PROGRAM_DIR .)  # the zip holds the program beside its README
else()
  set(ATLO_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS atloconv atloconv-batch RUNTIME DESTINATION ${ATLO_PROGRAM_DIR} COMPONENT program)

set(ATLO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Atloconv)
set(ATLO_LIBRARY_TARGETS atlo)
if(TARGET atlo_shared)
  list(APPEND ATLO_LIBRARY_TARGETS atlo_shared)
endif()
install(TARGETS ${ATLO_LIBRARY_TARGETS} EXPORT AtloconvTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(FILES ${ATLO_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/atloconv COMPONENT dev)
install(EXPORT AtloconvTargets NAMESPACE Atloconv:: DESTINATION ${ATLO_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(cmake/AtloconvConfig.cmake.in ${PROJECT_BINARY_DIR}/AtloconvConfig.cmake
  INSTALL_DESTINATION ${ATLO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/AtloconvConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/AtloconvConfig.cmake ${PROJECT_BINARY_DIR}/AtloconvConfigVersion.cmake
  DESTINATION ${ATLO_CMAKE_DIR} COMPONENT dev)

# The pkg-config file names the install prefix as it is when installing
# (`cmake --install --prefix` may give another than the configured one),
# made absolute and normal, so that its flags carry no "..". An unpacked
# package is reached through PKG_CONFIG_SYSROOT_DIR.
set(ATLO_PC_PREFIX "@ATLO_PC_PREFIX@")  # filled in at install time
configure_file(cmake/atloconv.pc.in ${PROJECT_BINARY_DIR}/atloconv.pc.in @ONLY)
install(CODE "
  cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE atlo_prefix)
  string(REGEX REPLACE \"(.)/$\" \"\\\\1\" atlo_prefix \"\${atlo_prefix}\")
  file(READ \"${PROJECT_BINARY_DIR}/atloconv.pc.in\" atlo_pc)
  string(REPLACE \"@ATLO_PC_PREFIX@\" \"\${atlo_prefix}\" atlo_pc \"\${atlo_pc}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/pc-install/atloconv.pc\" \"\${atlo_pc}\")
  file(INSTALL \"${PROJECT_BINARY_DIR}/pc-install/atloconv.pc\"
    DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
" COMPONENT dev)

# The manual pages, from their templates (docs/*.1.in), with the version in
# their footers.
set(ATLO_MANUAL_PAGES atloconv.1 atloconv-batch.1)
foreach(page IN LISTS ATLO_MANUAL_PAGES)
  configure_file(docs/${page}.in ${PROJECT_BINARY_DIR}/${page} @ONLY)
endforeach()

set(ATLO_DOC_NAMES program:atloconv dev:libatlo-dev runtime:libatlo1)
if(NOT WIN32)
  include(cmake/PythonPackage.cmake)
  list(APPEND ATLO_DOC_NAMES python:python3-atlo)
endif()
if(WIN32)
  install(FILES README.md LICENSE DESTINATION . COMPONENT program)
else()
  # Debian keeps manual pages and changelogs compressed and the licence as
  # the copyright file of each package, all in the package's own folder.
  find_program(ATLO_GZIP gzip)
  if(ATLO_GZIP)
    set(atlo_docs_made ${PROJECT_BINARY_DIR}/changelog.gz)
    foreach(page IN LISTS ATLO_MANUAL_PAGES)
      add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${page}.gz
        COMMAND ${ATLO_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/${page} > ${PROJECT_BINARY_DIR}/${page}.gz
        DEPENDS ${PROJECT_BINARY_DIR}/${page} VERBATIM)
      list(APPEND atlo_docs_made ${PROJECT_BINARY_DIR}/${page}.gz)
      install(FILES ${PROJECT_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
    endforeach()
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
      COMMAND ${ATLO_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
      DEPENDS docs/changelog VERBATIM)
    add_custom_target(atlo_docs ALL DEPENDS ${atlo_docs_made})
  else()
    foreach(page IN LISTS ATLO_MANUAL_PAGES)
      install(FILES ${PROJECT_BINARY_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
    endforeach()
  endif()
  foreach(entry IN LISTS ATLO_DOC_NAMES)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 component)
    list(GET entry 1 package)
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${package})
    install(FILES docs/copyright DESTINATION ${doc_dir} COMPONENT ${component})
    if(ATLO_GZIP)
      install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir} COMPONENT ${component})
    endif()
  endforeach()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/atloconv COMPONENT program)
  # lintian's one remark on the shared library that is no fault of it.
  configure_file(cmake/libatlo1.lintian-overrides.in ${PROJECT_BINARY_DIR}/lintian/libatlo1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/lintian/libatlo1 DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    COMPONENT runtime)
endif()

# `cpack -G DEB` in a release build makes libatlo1_<version>_<arch>.deb,
# libatlo-dev_<version>_<arch>.deb, atloconv_<version>_<arch>.deb and
# python3-atlo_<version>_all.deb; the
# Windows build makes a zip of the program with the README and the licence
# (`cpack -G ZIP`).
set(CPACK_PACKAGE_NAME atloconv)
set(CPACK_PACKAGE_VENDOR "the Atloconv developers")
set(CPACK_PACKAGE_CONTACT "Atloconv developers <atloconv@users.noreply.invalid>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE atloconv)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE_URL "")
# libatlo-dev needs exactly this build of libatlo1; the packages of other
# programs take the version they were built with or a later one.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME atloconv)
# Each description's first line is its package's synopsis.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "convert Atlo text-mode pictures into 4-bit BMP files
Atloconv reads one picture in the Atlo text-mode art format (a grid of
character cells with colour attributes, an optional 16-colour palette and an
optional bitmap font) and writes it as an uncompressed 4-bit Windows BMP,
exactly, with a clear message and exit code for every broken file.
atloconv-batch converts whole folder trees on every core, durably and
resumably, with one progress line, a summary and a JSON Lines report.")
# atloconv-batch loads libarchive by its soname when it meets a pack, so the
# package's dependencies do not show it; without it, each pack fails with
# that reason.
if(ATLO_LIBARCHIVE_SONAME)
  string(REGEX REPLACE "^(lib[^.]+)\\.so\\.([0-9]+)$" "\\1\\2" atlo_archive_package "${ATLO_LIBARCHIVE_SONAME}")
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "${atlo_archive_package}")
endif()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libatlo1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "library for converting Atlo text-mode pictures into BMP files
The shared library behind atloconv: it reads pictures in the Atlo text-mode
art format from files or memory and writes them as uncompressed 4-bit BMP
files to files or memory, through a C++ and a C interface.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libatlo-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "library for converting Atlo text-mode pictures - development files
The headers of the Atlo library's C++ (AtloImage.h) and C (atloconv.h)
interfaces, the static library, a CMake package (find_package(Atloconv),
targets Atloconv::atlo and Atloconv::atlo_static) and a pkg-config file
(atloconv).")
# The static library links libspng where the build has PNG output.
if(ATLO_HAVE_PNG)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libspng-dev")
endif()
set(CPACK_COMPONENTS_ALL program runtime dev python)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_COMPONENTS_ALL program)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_PACKAGE_FILE_NAME atloconv-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebPostBuild.cmake)
  set(CPACK_ATLO_STRIP ${CMAKE_STRIP})
  set(CPACK_ATLO_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  set(CPACK_ATLO_SYMBOLS_FILE ${PROJECT_SOURCE_DIR}/cmake/libatlo1.symbols)
  set(CPACK_ATLO_MULTIARCH_SAME libatlo1 libatlo-dev)
endif()
include(CPack)
