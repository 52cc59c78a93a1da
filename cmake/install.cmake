# Install and package: the program in bin, its command interpreter in the
# libexec folder where the program looks for it, the AutoLISP loader, the
# manual page, the users' README, the sample data file and the copyright.
# `cmake --install` and the Debian package share these rules.
if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/package_windows.cmake)
  return()
endif()
include(GNUInstallDirs)

install(TARGETS vortelan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The POSIX layer looks beside its own executable, then in
# <bin>/../libexec/vortelan: the folder must stay as spelt here.
install(TARGETS vtcommand RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vortelan)
# A stripped install (--strip, and the package) drops the compiler's notes
# as well, as Debian strips its programs.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program ${CMAKE_INSTALL_BINDIR}/vortelan ${CMAKE_INSTALL_LIBEXECDIR}/vortelan/vtcommand)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\"
                        RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"objcopy failed on \${program}\")
        endif()
      endforeach()
    endif()")
endif()
install(FILES ${CMAKE_SOURCE_DIR}/lisp/vt-load.lsp DESTINATION ${CMAKE_INSTALL_DATADIR}/vortelan)
install(FILES ${CMAKE_SOURCE_DIR}/samples/POINTS.TXT DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The copyright file holds the licence's text, as Debian has it, so LICENSE
# itself is not installed a second time.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The users' part of README.md, before its builders' part.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/README.md
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/README.md -DOUT=${CMAKE_BINARY_DIR}/README.md
          -P ${CMAKE_SOURCE_DIR}/cmake/user_readme.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/user_readme.cmake)

# The manual page, the README and the package's changelog are installed
# compressed, as Debian's policy has them; gzip -n keeps the name and time
# out of the files, so two builds give the same bytes. Without gzip they
# go plain.
find_program(VORTELAN_GZIP gzip)
set(documents "${CMAKE_SOURCE_DIR}/doc/vortelan.1:vortelan.1:${CMAKE_INSTALL_MANDIR}/man1"
              "${CMAKE_BINARY_DIR}/README.md:README.md:${CMAKE_INSTALL_DOCDIR}")
if(VORTELAN_GZIP)
  list(APPEND documents
       "${CMAKE_SOURCE_DIR}/cmake/debian/changelog:changelog.Debian:${CMAKE_INSTALL_DOCDIR}")
endif()
set(installed)
foreach(document ${documents})
  string(REPLACE ":" ";" document ${document})
  list(GET document 0 source)
  list(GET document 1 name)
  list(GET document 2 destination)
  if(VORTELAN_GZIP)
    add_custom_command(
      OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
      COMMAND ${VORTELAN_GZIP} -9nc ${source} > ${CMAKE_BINARY_DIR}/${name}.gz
      DEPENDS ${source})
    set(source ${CMAKE_BINARY_DIR}/${name}.gz)
  endif()
  list(APPEND installed ${source})
  install(FILES ${source} DESTINATION ${destination})
endforeach()
add_custom_target(installed_documents ALL DEPENDS ${installed})
if(VORTELAN_GZIP)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vortelan)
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
