# The two libraries made of the objects of atlo_objects: `atlo`, static, and
# `atlo_shared`, the shared libatlo.so.1. The shared one exports only what
# the public headers mark ATLO_API (the C++ classes and functions of
# namespace atlo and the C functions atlo_*). The program links the static
# one: it uses internal parts of the library (the staged output of
# src/interface) that the shared one keeps hidden, it needs no libatlo1 at
# run time, and it starts without the dynamic binding of another library.
# Windows builds the static one only: no package there carries a DLL, so
# ATLO_API marks nothing.

# The generated version header sits beside the written ones.
set(ATLO_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Version.h.in ${ATLO_GENERATED_INCLUDE}/atloconv/Version.h @ONLY)
set(ATLO_PUBLIC_HEADERS
  ${PROJECT_SOURCE_DIR}/include/atloconv/AtloImage.h
  ${PROJECT_SOURCE_DIR}/include/atloconv/Export.h
  ${PROJECT_SOURCE_DIR}/include/atloconv/atloconv.h
  ${ATLO_GENERATED_INCLUDE}/atloconv/Version.h)

set_target_properties(atlo_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(atlo_objects
  PUBLIC ${PROJECT_SOURCE_DIR}/include ${ATLO_GENERATED_INCLUDE}
  PRIVATE ${PROJECT_SOURCE_DIR}/src/atlo ${PROJECT_SOURCE_DIR}/src/interface ${PROJECT_SOURCE_DIR}/src/shared)
target_link_libraries(atlo_objects PRIVATE atlo_warnings)

# What a consumer of either library gets: the headers, and C++17 for the C++
# one (the sources are C++20).
function(atlo_public_interface target)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<BUILD_INTERFACE:${ATLO_GENERATED_INCLUDE}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_17)
endfunction()

add_library(atlo STATIC $<TARGET_OBJECTS:atlo_objects>)
atlo_public_interface(atlo)
if(WIN32)
  set_target_properties(atlo PROPERTIES EXPORT_NAME atlo)
  add_library(Atloconv::atlo ALIAS atlo)
else()
  set_target_properties(atlo PROPERTIES EXPORT_NAME atlo_static)
  add_library(Atloconv::atlo_static ALIAS atlo)

  add_library(atlo_shared SHARED $<TARGET_OBJECTS:atlo_objects>)
  atlo_public_interface(atlo_shared)
  set_target_properties(atlo_shared PROPERTIES
    OUTPUT_NAME atlo
    EXPORT_NAME atlo
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  # Every reference the library has must be resolved when it is linked, and
  # the libraries it needs are only those it uses.
  target_link_options(atlo_shared PRIVATE LINKER:--no-undefined LINKER:--as-needed
    LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/libatlo.map)
  set_property(TARGET atlo_shared APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libatlo.map)
  add_library(Atloconv::atlo ALIAS atlo_shared)
endif()
