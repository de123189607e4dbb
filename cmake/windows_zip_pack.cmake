# Packs the Windows zip (cmake/windows_zip.cmake runs it):
#   cmake -DPROGRAM=contactbook.exe -DSTRIP=strip -DZIP_TOOL=zip -DREADME=README.md
#         -DLICENSE=LICENSE -DRELEASE_DATE="2026-12-22 00:00" -DSTAGE=folder -DZIP=out.zip
#         -P windows_zip_pack.cmake
# README.txt is the README up to the line that marks where its part for users ends: what
# comes after it is about building and testing from the checkout, which the zip does not hold.
set(USER_PART_END "<!-- README.txt of the Windows zip ends here -->")

if(NOT ZIP_TOOL)
  message(FATAL_ERROR "zip is not installed (Debian's zip; scripts/install-deps --windows installs it)")
endif()

# Two packings of the same program and texts give the same zip: its files, and the time
# strip writes into the .exe's header, carry the program's release date, not the time of the
# build (a release date that date(1) cannot read leaves them the build's times);
# their modes are set, not the umask's; and zip -X leaves out the other times and the owner
# that Unix files have.
set(ENV{TZ} UTC)
execute_process(COMMAND date -d "${RELEASE_DATE}" +%s
  OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(release_time MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} ${release_time})
else()
  unset(release_time)
endif()

file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})

# The build keeps its debugging information, nine tenths of the .exe.
execute_process(COMMAND ${STRIP} -o ${STAGE}/contactbook.exe ${PROGRAM}
  COMMAND_ERROR_IS_FATAL ANY)

# Each line ended by CR LF, whatever ends the checkout's copy has.
function(write_with_crlf text file)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()

file(READ ${README} readme)
string(FIND "${readme}" "${USER_PART_END}" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${README} has no line \"${USER_PART_END}\" to end README.txt at")
endif()
string(SUBSTRING "${readme}" 0 ${end} readme)
string(REGEX REPLACE "\n+$" "\n" readme "${readme}")
write_with_crlf("${readme}" ${STAGE}/README.txt)

file(READ ${LICENSE} license)
write_with_crlf("${license}" ${STAGE}/LICENSE.txt)

file(CHMOD ${STAGE}/contactbook.exe PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD ${STAGE}/README.txt ${STAGE}/LICENSE.txt PERMISSIONS OWNER_READ OWNER_WRITE
  GROUP_READ WORLD_READ)
set(files contactbook.exe README.txt LICENSE.txt)
if(DEFINED release_time)
  execute_process(COMMAND touch -d @${release_time} ${files}
    WORKING_DIRECTORY ${STAGE}
    COMMAND_ERROR_IS_FATAL ANY)
endif()

# Written beside and renamed, so that a packing that fails leaves no zip that the next build
# would take as done.
file(REMOVE ${ZIP}.part)
execute_process(COMMAND ${ZIP_TOOL} -q -X -D ${ZIP}.part ${files}
  WORKING_DIRECTORY ${STAGE}
  COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${ZIP}.part ${ZIP})
