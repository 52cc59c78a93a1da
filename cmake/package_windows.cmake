# Install and package for Windows: both programs side by side (the Win32
# layer finds the companion interpreter beside the program), the AutoLISP
# loader beside them, the README, the manual page rendered as text in its
# Windows wording, and the licence; `make package-windows` zips them as
# vortelan-<version>-win64.zip.
install(TARGETS vortelan vtcommand RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/lisp/vt-load.lsp DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# The manual page as plain text with CR LF line ends, for any Windows
# editor; rendered where groff is found.
find_program(VORTELAN_GROFF groff)
if(VORTELAN_GROFF)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/vortelan.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${VORTELAN_GROFF} -DPAGE=${CMAKE_SOURCE_DIR}/doc/vortelan.1
            -DOUT=${CMAKE_BINARY_DIR}/vortelan.txt -P ${CMAKE_SOURCE_DIR}/cmake/render_manual.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/vortelan.1 ${CMAKE_SOURCE_DIR}/cmake/render_manual.cmake)
  add_custom_target(manual_text ALL DEPENDS ${CMAKE_BINARY_DIR}/vortelan.txt)
  install(FILES ${CMAKE_BINARY_DIR}/vortelan.txt DESTINATION .)
else()
  message(WARNING "no groff: the Windows package goes without the manual page")
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vortelan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VORTELAN team")
set(CPACK_PACKAGE_FILE_NAME vortelan-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
