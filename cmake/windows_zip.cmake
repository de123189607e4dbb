# The Windows program as people download it (`make windows-zip`): the zip
# contactbook-VERSION-windows-x64.zip, in the build folder, holding contactbook.exe
# stripped, and the README's part for users and the licence as README.txt and LICENSE.txt
# with CR LF line ends, which every Windows editor shows as lines. The packing itself is
# cmake/windows_zip_pack.cmake, run at build time, so that the zip follows the program and
# the two texts whenever they change.
# Looked for here, and named by the packing when missing, so that a machine without it
# still builds the program.
find_program(CONTACTBOOK_ZIP_TOOL zip)
set(CONTACTBOOK_WINDOWS_ZIP
  ${CMAKE_BINARY_DIR}/contactbook-${PROJECT_VERSION}-windows-x64.zip)
add_custom_command(OUTPUT ${CONTACTBOOK_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND}
    -DPROGRAM=$<TARGET_FILE:contactbook>
    -DSTRIP=${CMAKE_STRIP}
    -DZIP_TOOL=${CONTACTBOOK_ZIP_TOOL}
    -DREADME=${PROJECT_SOURCE_DIR}/README.md
    -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
    -DRELEASE_DATE=${BANNER_RELEASE_DATE}
    -DSTAGE=${CMAKE_BINARY_DIR}/windows-zip
    -DZIP=${CONTACTBOOK_WINDOWS_ZIP}
    -P ${CMAKE_CURRENT_LIST_DIR}/windows_zip_pack.cmake
  DEPENDS contactbook ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
    ${CMAKE_CURRENT_LIST_DIR}/windows_zip_pack.cmake
  COMMENT "Packing ${CONTACTBOOK_WINDOWS_ZIP}"
  VERBATIM)
add_custom_target(windows_zip DEPENDS ${CONTACTBOOK_WINDOWS_ZIP})
