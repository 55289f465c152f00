# Run by cpack once the files are installed into the package's staging directory, before the .deb
# is made: adds the files Debian wants beside them (the machine-readable copyright with the
# licence's text, lintian overrides), compresses the manual pages as Debian does, and takes from the
# programs the sections Debian's own packages go without.
set(usr ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${usr}/share/doc/${CPACK_PACKAGE_NAME})
set(overrides ${usr}/share/lintian/overrides)
set(debian ${CPACK_INTERRUPT_DEMO_DEBIAN_DIR})
set(directory_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                   WORLD_EXECUTE)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

foreach(dir ${usr}/share/doc ${doc} ${usr}/share/lintian ${overrides})
  file(MAKE_DIRECTORY ${dir})
  file(CHMOD ${dir} DIRECTORY_PERMISSIONS ${directory_mode})
endforeach()
# The copyright file: its header, then the licence's paragraph, the text of LICENSE from its grant
# on, each line indented by one space and each empty line a lone dot.
file(READ ${debian}/copyright-header copyright)
file(READ ${CPACK_INTERRUPT_DEMO_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
string(APPEND copyright "\nLicense: MIT\n ${licence}\n")
file(WRITE ${doc}/copyright "${copyright}")
# The licence is the copyright file's, as Debian keeps it: not a second time beside it.
file(REMOVE ${doc}/LICENSE)
file(COPY_FILE ${debian}/lintian-overrides ${overrides}/${CPACK_PACKAGE_NAME})

file(GLOB programs ${usr}/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CPACK_INTERRUPT_DEMO_STRIP} --remove-section=.comment
                          --remove-section=.note ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(CHMOD ${doc}/copyright ${overrides}/${CPACK_PACKAGE_NAME} FILE_PERMISSIONS ${file_mode})

file(GLOB_RECURSE pages ${usr}/share/man/*.[1-9])
foreach(page ${pages})
  execute_process(COMMAND gzip -9n ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
