# The hardening Debian builds its packages with (dpkg-buildflags with
# hardening=+all, with fortification at its level 3): fortified libc calls, stack protector and stack-clash
# checks, control-flow protection, position-independent executables and a
# read-only relocation table bound at start. On for every build but the
# sanitizer, fuzz and coverage presets, where the instrumentation does the
# checking and fortification would hide the faults it looks for. Not on
# Windows, where the linker options do not exist and the stack protector
# needs a library of its own.
option(ATLO_HARDENING "Build with the system's hardening flags" ON)

# Every target is position-independent, so the program is a PIE.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

if(ATLO_HARDENING AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Fortification needs the optimiser; unoptimised builds would only warn.
  add_compile_options(
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
    $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>
    -fstack-protector-strong
    -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
