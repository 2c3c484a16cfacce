# Fails unless the shared library LIBRARY exports exactly public names, each
# under a version of cmake/libatlo.map: the C functions atlo_*, and the C++
# names of namespace atlo (with the type information and virtual tables of
# its classes) outside its internal, lower-case namespaces, which are those
# 1.0 had (version ATLO_1.0) and the functions 1.1 and 1.2 added (ATLO_1.2). Run
# with -D NM=... -D LIBRARY=...

execute_process(COMMAND ${NM} -D --defined-only -C "${LIBRARY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed (${result}): ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(stray "")
set(public "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>@@<version>"
  if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(type STREQUAL "A" AND name MATCHES "^ATLO_1\\.[0-9]+$")
    continue()  # a version's own symbol
  endif()
  if(NOT name MATCHES "^([^@]+)@@?(ATLO_1\\.[0-9]+)$")
    list(APPEND stray "${name} (no version)")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(version "${CMAKE_MATCH_2}")
  if(name MATCHES "^atlo_[a-z_0-9]+$")
    list(APPEND public "${name}@${version}")
  elseif(name MATCHES "^((typeinfo|typeinfo name|vtable) for )?atlo::[a-z][A-Za-z0-9_]*::")
    list(APPEND stray "${name}")  # an internal namespace
  elseif(name MATCHES "^((typeinfo|typeinfo name|vtable) for )?atlo::[A-Za-z_]" AND version STREQUAL "ATLO_1.0")
    list(APPEND public "${name}@${version}")
  elseif(name MATCHES "^atlo::(Load|SaveBmp|Probe|BmpSize|RenderPixels|PngSupported|SavePng|PngSize)\\(" AND version STREQUAL "ATLO_1.2")
    list(APPEND public "${name}@${version}")
  else()
    list(APPEND stray "${name}@${version}")
  endif()
endforeach()
if(stray)
  list(JOIN stray "\n  " stray)
  message(FATAL_ERROR "exported but not public:\n  ${stray}")
endif()
# The check means something only while the interfaces are there, each under
# the version that added it.
foreach(expected "atlo_image_load_memory@ATLO_1.0" "atlo::CAtloImage::Load(atlo::ReadSource&"
                 "typeinfo for atlo::FileError@ATLO_1.0" "atlo_probe_memory@ATLO_1.1" "atlo_image_pixels@ATLO_1.1"
                 "atlo_image_save_png_buffer@ATLO_1.2" "atlo::SavePng(atlo::CAtloImage&, atlo::WriteSink&, atlo::CallOptions const&, int)@ATLO_1.2"
                 "atlo::Probe(atlo::CAtloImage&, atlo::ReadSource&, atlo::CallOptions const&, atlo::ProbeInfo&)@ATLO_1.2"
                 "atlo::RenderPixels(atlo::CAtloImage const&, atlo::PixelFormat")
  string(FIND "${public}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not exported: ${expected}")
  endif()
endforeach()
list(LENGTH public count)
message(STATUS "${count} public symbols, no others")
