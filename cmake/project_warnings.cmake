# The warnings the project's own code is built with, as errors. They go on the targets made
# in the project's own folders (src, tests, bench, fuzz), found once every folder is read, so
# that a new target gets them without a word; code of other projects built here (GoogleTest
# from its source folder for the Windows tests, utf8proc from the top folder for the Windows
# program) is built as it comes.
set(CONTACTBOOK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)

function(contactbook_add_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      target_compile_options(${target} PRIVATE ${CONTACTBOOK_WARNINGS})
    endif()
  endforeach()
  contactbook_add_warnings_below(${directory})
endfunction()

# The same for every folder added below `directory`, but not for its own targets.
function(contactbook_add_warnings_below directory)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    # A folder added from outside the project's source (GoogleTest's) is another project's.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${subdirectory} NORMALIZE inside)
    if(inside)
      contactbook_add_warnings(${subdirectory})
    endif()
  endforeach()
endfunction()
