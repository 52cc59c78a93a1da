# Install and package: the program in bin, its command interpreter in the
# libexec folder where the program looks for it, the AutoLISP loader, the
# manual page, the README and the copyright. `cmake --install` and the
# Debian package share these rules.
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/package_windows.cmake)
  return()
endif()
include(GNUInstallDirs)

install(TARGETS vortelan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The POSIX layer looks beside its own executable, then in
# <bin>/../libexec/vortelan: the folder must stay as spelt here.
install(TARGETS vtcommand RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vortelan)
install(FILES ${CMAKE_SOURCE_DIR}/lisp/vt-load.lsp DESTINATION ${CMAKE_INSTALL_DATADIR}/vortelan)
# The copyright file holds the licence's text, as Debian has it, so LICENSE
# itself is not installed a second time.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page and the package's changelog are installed compressed, as
# Debian's policy has them; gzip -n keeps the name and time out of the
# files, so two builds give the same bytes. Without gzip the page goes plain.
find_program(VORTELAN_GZIP gzip)
if(VORTELAN_GZIP)
  set(compressed)
  foreach(pair "doc/vortelan.1:vortelan.1.gz" "cmake/debian/changelog:changelog.Debian.gz")
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/${target}
      COMMAND ${VORTELAN_GZIP} -9nc ${CMAKE_SOURCE_DIR}/${source} > ${CMAKE_BINARY_DIR}/${target}
      DEPENDS ${CMAKE_SOURCE_DIR}/${source})
    list(APPEND compressed ${CMAKE_BINARY_DIR}/${target})
  endforeach()
  add_custom_target(compressed_documents ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_BINARY_DIR}/vortelan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vortelan)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/doc/vortelan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vortelan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VORTELAN team")
set(CPACK_PACKAGE_CONTACT "VORTELAN team <team@vortelan.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rewrite an ASCII data file as an AutoLISP list of lists")
# Lines of the long description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "VORTELAN converts a plain ASCII data file in place into one AutoLISP quoted"
    "list of lists, one inner list for each non-blank line, with the line's text"
    "copied unchanged. It keeps a .BAK copy of the data, made by its companion"
    "command interpreter before the file is rewritten.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_modes.cmake)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VORTELAN team <team@vortelan.invalid>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(VORTELAN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VORTELAN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What g++ 12 on Debian 12 links against.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

include(CPack)
