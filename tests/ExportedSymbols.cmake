# Fails unless the shared library LIBRARY exports exactly public names: the
# C functions atlo_*, and the C++ names of namespace atlo (with the type
# information and virtual tables of its classes) outside its internal,
# lower-case namespaces. Run with -D NM=... -D LIBRARY=...

execute_process(COMMAND ${NM} -D --defined-only -C "${LIBRARY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed (${result}): ${err}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(stray "")
set(public "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"
  if(NOT line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(name MATCHES "^atlo_[a-z_]+$")
    list(APPEND public "${name}")
  elseif(name MATCHES "^((typeinfo|typeinfo name|vtable) for )?atlo::[a-z][A-Za-z0-9_]*::")
    list(APPEND stray "${name}")  # an internal namespace
  elseif(name MATCHES "^((typeinfo|typeinfo name|vtable) for )?atlo::[A-Za-z_]")
    list(APPEND public "${name}")
  else()
    list(APPEND stray "${name}")
  endif()
endforeach()
if(stray)
  list(JOIN stray "\n  " stray)
  message(FATAL_ERROR "exported but not public:\n  ${stray}")
endif()
# The check means something only while the interfaces are there.
foreach(expected "atlo_image_load_memory" "atlo::CAtloImage::Load(atlo::ReadSource&" "typeinfo for atlo::FileError")
  string(FIND "${public}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not exported: ${expected}")
  endif()
endforeach()
list(LENGTH public count)
message(STATUS "${count} public symbols, no others")
