# Install and package for Windows: both programs side by side (the Win32
# layer finds the companion interpreter beside the program), the AutoLISP
# loader beside them, the Windows users' README, the manual page rendered
# as text in its Windows wording, and the licence; `make package-windows`
# zips them as vortelan-<version>-win64.zip. Every text file has CR LF
# line ends, for any Windows editor.
install(TARGETS vortelan vtcommand RUNTIME DESTINATION .)

set(texts "doc/windows-readme.txt:README.txt" "LICENSE:LICENSE.txt" "lisp/vt-load.lsp:vt-load.lsp")
set(made)
foreach(text ${texts})
  string(REPLACE ":" ";" text ${text})
  list(GET text 0 source)
  list(GET text 1 name)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/zip/${name}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/${source} -DOUT=${CMAKE_BINARY_DIR}/zip/${name}
            -P ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/crlf.cmake)
  list(APPEND made ${CMAKE_BINARY_DIR}/zip/${name})
endforeach()

# The manual page as plain text; rendered where groff is found.
find_program(VORTELAN_GROFF groff)
if(VORTELAN_GROFF)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/zip/vortelan.txt
    COMMAND ${CMAKE_COMMAND} -DGROFF=${VORTELAN_GROFF} -DPAGE=${CMAKE_SOURCE_DIR}/doc/vortelan.1
            -DOUT=${CMAKE_BINARY_DIR}/zip/vortelan.txt -P ${CMAKE_SOURCE_DIR}/cmake/render_manual.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/vortelan.1 ${CMAKE_SOURCE_DIR}/cmake/render_manual.cmake)
  list(APPEND made ${CMAKE_BINARY_DIR}/zip/vortelan.txt)
else()
  message(WARNING "no groff: the Windows package goes without the manual page")
endif()
add_custom_target(zip_texts ALL DEPENDS ${made})
install(FILES ${made} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vortelan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VORTELAN team")
set(CPACK_PACKAGE_FILE_NAME vortelan-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
