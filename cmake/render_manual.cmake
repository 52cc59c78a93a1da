# The manual page as plain text for Windows: in its Windows wording (the
# page's register windows), no overstriking or escape sequences, and CR LF
# line ends.
#   cmake -DGROFF=<groff> -DPAGE=<page.1> -DOUT=<file.txt> -P render_manual.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -rwindows=1 -P-c -P-b -P-u -P-o ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR errors)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${errors}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
