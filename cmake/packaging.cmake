# Release archives, named with the project's version: `cpack` in a POSIX build makes the Debian
# package, in the Windows cross build the .zip with the .exe files, README.txt and LICENSE.txt.
# scripts/package.sh builds and checks both.
set(CPACK_PACKAGE_NAME interrupt-demo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the interrupt-demo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "show the ways in which an interrupt handler comes to run")
# Debian's package description: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "A console program that shows, one after the other, the three ways in which an
interrupt handler comes to run: called directly, raised by the program itself,
and delivered by the console's interrupt event on a thread of the platform.
The handler announces itself and then blocks until a key is pressed, so that
you see when, and on which path, it runs. Its home is the 32-bit Windows
console; in a terminal it runs the same way, byte for byte.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME interrupt-demo-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "interrupt-demo developers <interrupt-demo@example.org>"
      CACHE STRING "The Maintainer field of the Debian package")
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The files Debian wants beside the program: the copyright file with the licence, lintian
  # overrides, and compressed manual pages.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/stage.cmake)
  set(CPACK_INTERRUPT_DEMO_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
  set(CPACK_INTERRUPT_DEMO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_INTERRUPT_DEMO_STRIP ${CMAKE_STRIP})
endif()

include(CPack)
