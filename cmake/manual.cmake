# The manual pages, interrupt-demo(1) and interrupt-demo-keys(1), written by hand in mdoc: the build
# puts the project's version into each.
foreach(page interrupt-demo interrupt-demo-keys)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1
                 @ONLY)
endforeach()
