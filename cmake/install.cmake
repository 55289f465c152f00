# What `cmake --install` puts under the prefix: on POSIX the programs in bin/, their manual pages in
# share/man/man1/ and the README, the licence and the NEWS in share/doc/interrupt-demo/
# (GNUInstallDirs), with the pages and pictures of docs/ that the README links to in docs/ beside
# it, as in the source tree, so that every link of the installed README leads somewhere; for Windows the .exe files, a short README.txt and LICENSE.txt side by side, as
# the release archive holds them.
include(GNUInstallDirs)

if(WIN32)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
                 ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(TARGETS interrupt-demo RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  install(TARGETS interrupt-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/man/interrupt-demo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                ${PROJECT_SOURCE_DIR}/NEWS
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
          FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "man" EXCLUDE)
endif()

# The key-code viewer, wherever the build defines it: looked for once every directory is read.
function(interrupt_demo_install_key_viewer)
  if(TARGET interrupt-demo-keys)
    if(WIN32)
      install(TARGETS interrupt-demo-keys RUNTIME DESTINATION .)
    else()
      install(TARGETS interrupt-demo-keys RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      install(FILES ${CMAKE_BINARY_DIR}/man/interrupt-demo-keys.1
              DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL interrupt_demo_install_key_viewer)
