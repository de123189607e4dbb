# libphonenumber, which reads phone numbers by each country's plan for lookup and the
# import's duplicate check. The target `contactbook_phonenumber` gives
# `#include <phonenumbers/phonenumberutil.h>` and links the library; the search library
# links it.
#   POSIX: the system's library (Debian's libphonenumber-dev), which has neither a CMake
#   package nor a .pc file, so its header and library are looked for by name; it needs
#   protobuf's runtime beside it.
#   Windows: the static program builds it from sources (phonenumber_windows.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/phonenumber_windows.cmake)
else()
  find_path(PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h)
  find_library(PHONENUMBER_LIBRARY phonenumber)
  if(NOT PHONENUMBER_INCLUDE_DIR OR NOT PHONENUMBER_LIBRARY)
    message(FATAL_ERROR "libphonenumber was not found: install it (Debian's "
      "libphonenumber-dev; scripts/install-deps does)")
  endif()
  find_package(Protobuf QUIET)
  if(TARGET protobuf::libprotobuf)
    set(PHONENUMBER_PROTOBUF protobuf::libprotobuf)
  else()
    find_library(PHONENUMBER_PROTOBUF protobuf)
    if(NOT PHONENUMBER_PROTOBUF)
      message(FATAL_ERROR "protobuf, which libphonenumber needs, was not found: install it "
        "(Debian's libprotobuf-dev comes with libphonenumber-dev)")
    endif()
  endif()
  add_library(contactbook_phonenumber INTERFACE)
  target_include_directories(contactbook_phonenumber SYSTEM INTERFACE ${PHONENUMBER_INCLUDE_DIR})
  target_link_libraries(contactbook_phonenumber INTERFACE ${PHONENUMBER_LIBRARY}
    ${PHONENUMBER_PROTOBUF})
endif()
