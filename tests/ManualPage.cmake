# Formats the manual page PAGE as man shows it on an 80-column terminal and
# fails on any warning (a table or line too wide, a bad request). Run with
# -D MAN=... -D PAGE=... (the page of program P is P.1 and names P --version).
execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 MANPAGER=cat PAGER=cat ${MAN} -l "${PAGE}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} (${result}):\n${err}")
endif()
get_filename_component(program "${PAGE}" NAME_WE)
if(NOT out MATCHES "${program} --version")
  message(FATAL_ERROR "the SYNOPSIS lacks --version:\n${out}")
endif()
