# Debian's hardening flags (those dpkg-buildflags gives a package) for the
# release build, the one the package is made from: fortified libc calls,
# stack protection, format-string checks and read-only relocations bound at
# start. The program is position independent already: Qt's targets compile
# with -fPIC and Debian's compiler links PIE by default. The sanitizer and
# fuzzer builds bring their own instrumentation and keep theirs.
if(EVRIN_SANITIZE OR EVRIN_FUZZ)
  return()
endif()
set(_release "$<CONFIG:Release>")
add_compile_options(
  "$<${_release}:-fstack-protector-strong>"
  "$<${_release}:-fstack-clash-protection>"
  "$<${_release}:-Wformat>"
  "$<${_release}:-Werror=format-security>")
add_compile_definitions("$<${_release}:_FORTIFY_SOURCE=2>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  add_compile_options("$<${_release}:-fcf-protection>")
endif()
add_link_options("$<${_release}:LINKER:-z,relro>" "$<${_release}:LINKER:-z,now>")
