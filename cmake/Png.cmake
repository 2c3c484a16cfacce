# PNG output through libspng (Debian's libspng-dev, with its zlib), found
# with pkg-config. ATLO_WITH_PNG: AUTO (the default) uses it where it is
# found, ON requires it, OFF builds without it; a library without it fails
# every PNG save with its own status (IDS_ERR_NO_PNG_SUPPORT), and the batch
# program refuses --format png. The Windows build has no libspng to link.
set(ATLO_WITH_PNG AUTO CACHE STRING "PNG output through libspng: AUTO, ON or OFF")
set_property(CACHE ATLO_WITH_PNG PROPERTY STRINGS AUTO ON OFF)
set(ATLO_HAVE_PNG OFF)
if(NOT ATLO_WITH_PNG STREQUAL "OFF")
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(ATLO_LIBSPNG QUIET spng)
  endif()
  if(ATLO_LIBSPNG_FOUND)
    set(ATLO_HAVE_PNG ON)
  elseif(ATLO_WITH_PNG STREQUAL "ON")
    message(FATAL_ERROR "ATLO_WITH_PNG is ON but pkg-config finds no libspng: install libspng-dev, "
                        "or configure with -DATLO_WITH_PNG=OFF (or AUTO) to build without PNG output.")
  else()
    message(STATUS "libspng not found: the library is built without PNG output")
  endif()
endif()

if(ATLO_HAVE_PNG)
  set_property(SOURCE src/atlo/formats/PngWriter.cpp APPEND PROPERTY COMPILE_DEFINITIONS ATLO_HAVE_PNG=1)
  target_include_directories(atlo_objects SYSTEM PRIVATE ${ATLO_LIBSPNG_INCLUDE_DIRS})
  # By name, as pkg-config gives it, so that the installed CMake package
  # and pkg-config file of the static library ask for it the same way.
  target_link_libraries(atlo PRIVATE ${ATLO_LIBSPNG_LIBRARIES})
  if(TARGET atlo_shared)
    target_link_libraries(atlo_shared PRIVATE ${ATLO_LIBSPNG_LIBRARIES})
  endif()
  set(ATLO_PC_PRIVATE_LIBS "-lstdc++ -lspng")
else()
  set(ATLO_PC_PRIVATE_LIBS "-lstdc++")
endif()
