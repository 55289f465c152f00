# The manual page interrupt-demo(1), made at build time from its template and the README's passages
# marked for it (cmake/readme-to-mdoc.cmake), so that the two cannot drift apart; and its test.
set(INTERRUPT_DEMO_MANUAL ${CMAKE_BINARY_DIR}/man/interrupt-demo.1)
add_custom_command(
  OUTPUT ${INTERRUPT_DEMO_MANUAL}
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/docs/man/interrupt-demo.1.in
          -DOUTPUT=${INTERRUPT_DEMO_MANUAL} -DVERSION=${PROJECT_VERSION}
          -P ${PROJECT_SOURCE_DIR}/cmake/readme-to-mdoc.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/man/interrupt-demo.1.in
          ${PROJECT_SOURCE_DIR}/cmake/readme-to-mdoc.cmake
  COMMENT "Making the manual page interrupt-demo.1 from README.md"
  VERBATIM)
add_custom_target(manual ALL DEPENDS ${INTERRUPT_DEMO_MANUAL})

if(INTERRUPT_DEMO_TESTS)
  add_test(NAME manual_page COMMAND sh ${PROJECT_SOURCE_DIR}/docs/man/check.sh
                                    ${PROJECT_SOURCE_DIR}/README.md ${INTERRUPT_DEMO_MANUAL})
  set_tests_properties(manual_page PROPERTIES SKIP_RETURN_CODE 77)
endif()
