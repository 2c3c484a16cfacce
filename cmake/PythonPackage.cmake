# The Python package atlo (python/src/atlo) as the component "python", the
# Debian package python3-atlo. It is pure Python over libatlo.so.1 (ctypes),
# so one package serves every architecture; it goes where Debian's python3
# finds the modules of its packages. Under another prefix, or in a virtual
# environment, pip installs it from python/ (see the README).
set(ATLO_PYTHON_DIR lib/python3/dist-packages CACHE STRING
  "Folder under the prefix for the Python package atlo")
install(DIRECTORY python/src/atlo DESTINATION ${ATLO_PYTHON_DIR} COMPONENT python
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
# Its metadata, as Debian's Python packages carry it, so that
# importlib.metadata and pip know the installed version.
set(ATLO_PYTHON_INFO ${PROJECT_BINARY_DIR}/python/atlo-${PROJECT_VERSION}.egg-info)
file(WRITE ${ATLO_PYTHON_INFO}/PKG-INFO "Metadata-Version: 2.1
Name: atlo
Version: ${PROJECT_VERSION}
Summary: Load Atlo text-mode pictures and turn them into BMP files, pixels, numpy arrays or Pillow images
License: MIT
Requires-Python: >=3.9
")
file(WRITE ${ATLO_PYTHON_INFO}/top_level.txt "atlo\n")
install(DIRECTORY ${ATLO_PYTHON_INFO} DESTINATION ${ATLO_PYTHON_DIR} COMPONENT python)

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-atlo)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
# The package calls the 1.1 interface of the library, which it loads by its
# soname at run time.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, libatlo1 (>= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numpy, python3-pil")
# Byte-compiled at installation and cleaned at removal, as Debian's Python
# packages are (the scripts dh_python3 writes).
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/cmake/python3-atlo/postinst ${PROJECT_SOURCE_DIR}/cmake/python3-atlo/prerm)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python package for converting Atlo text-mode pictures
The Python package atlo, over the Atlo library (libatlo1): it loads pictures
in the Atlo text-mode art format from files or any buffer, checks their
headers against limits, and turns them into 4-bit BMP files, pixels in
colour indices or RGBA (numpy arrays without a copy), or Pillow images,
without holding the GIL while it converts.")
