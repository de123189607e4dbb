# utf8proc, the one library the program needs beyond the standard library: it knows how
# many terminal columns each Unicode character takes, and folds case and compatibility
# forms for find. The target `utf8proc` is linked into the console and the search libraries.
#   POSIX: the system's library (Debian's libutf8proc-dev).
#   Windows: the static program compiles utf8proc from Debian's utf8proc source package,
#   which `scripts/install-deps --windows` unpacks outside this repository. It is one C file,
#   utf8proc.c, which includes the character data, utf8proc_data.c.
if(WIN32)
  set(UTF8PROC_SOURCE_DIR /usr/local/src/utf8proc CACHE PATH
    "utf8proc's source, unpacked by scripts/install-deps --windows")
  if(NOT EXISTS ${UTF8PROC_SOURCE_DIR}/utf8proc.c)
    message(FATAL_ERROR "utf8proc's source is not in ${UTF8PROC_SOURCE_DIR}: "
      "scripts/install-deps --windows unpacks it there")
  endif()
  enable_language(C)
  add_library(utf8proc STATIC ${UTF8PROC_SOURCE_DIR}/utf8proc.c)
  target_compile_definitions(utf8proc PUBLIC UTF8PROC_STATIC)
  target_include_directories(utf8proc SYSTEM PUBLIC ${UTF8PROC_SOURCE_DIR})
else()
  find_path(UTF8PROC_INCLUDE_DIR utf8proc.h)
  find_library(UTF8PROC_LIBRARY utf8proc)
  if(NOT UTF8PROC_INCLUDE_DIR OR NOT UTF8PROC_LIBRARY)
    message(FATAL_ERROR "utf8proc was not found: install it (Debian's libutf8proc-dev; "
      "scripts/install-deps does)")
  endif()
  add_library(utf8proc UNKNOWN IMPORTED)
  set_target_properties(utf8proc PROPERTIES
    IMPORTED_LOCATION ${UTF8PROC_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${UTF8PROC_INCLUDE_DIR})
endif()
