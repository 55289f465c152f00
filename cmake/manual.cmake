# The manual pages, interrupt-demo(1) and interrupt-demo-keys(1), each made at build time from its
# template and the README's passages marked for it (cmake/readme-to-mdoc.cmake), so that the two
# cannot drift apart; and their tests.
set(INTERRUPT_DEMO_MANUALS "")
foreach(page interrupt-demo interrupt-demo-keys)
  set(manual ${CMAKE_BINARY_DIR}/man/${page}.1)
  set(template ${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in)
  add_custom_command(
    OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DTEMPLATE=${template}
            -DOUTPUT=${manual} -DVERSION=${PROJECT_VERSION} -DPAGE=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/readme-to-mdoc.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${template}
            ${PROJECT_SOURCE_DIR}/cmake/readme-to-mdoc.cmake
    COMMENT "Making the manual page ${page}.1 from README.md"
    VERBATIM)
  list(APPEND INTERRUPT_DEMO_MANUALS ${manual})

  if(INTERRUPT_DEMO_TESTS)
    add_test(NAME manual_page_${page}
             COMMAND sh ${PROJECT_SOURCE_DIR}/docs/man/check.sh ${PROJECT_SOURCE_DIR}/README.md
                     ${manual} ${page})
    set_tests_properties(manual_page_${page} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endforeach()
add_custom_target(manual ALL DEPENDS ${INTERRUPT_DEMO_MANUALS})
