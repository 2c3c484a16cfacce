# Fails when a source includes across the line between the library and the
# programs other than through what the build names for it. The build keeps
# such an include from compiling; this catches the ways around the include
# folders (a path with "..", a header reached from its own folder) and says
# which rule a file broke.
#
#   cmake -D SOURCE_DIR=<the tree> -P LayerCheck.cmake
#
# Each part of src/ names the first components its quoted includes may
# start with.
set(allowed_atlo image formats io os capi text)
set(allowed_common common text)
set(allowed_single single common text)
set(allowed_batch batch common text os/StagedOutput.h)
set(allowed_text text)
set(allowed_interface)

set(parts
  "atlo|src/atlo"
  "common|src/atloconv/common"
  "single|src/atloconv/single"
  "batch|src/atloconv/batch"
  "text|src/shared"
  "interface|src/interface")
set(broken "")
foreach(part IN LISTS parts)
  string(REPLACE "|" ";" pair "${part}")
  list(GET pair 0 name)
  list(GET pair 1 folder)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
      set(ok FALSE)
      if(NOT included MATCHES "\\.\\.")
        foreach(start IN LISTS allowed_${name})
          if(included STREQUAL start OR included MATCHES "^${start}/")
            set(ok TRUE)
          endif()
        endforeach()
      endif()
      if(NOT ok)
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(APPEND broken "  ${shown}: \"${included}\" (${name} may include: ${allowed_${name}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(broken)
  message(FATAL_ERROR "Includes across the line between the library and the programs:\n${broken}")
endif()
