# A text file with CR LF line ends, for the editors of Windows that show a
# file of line feeds alone as one line.
#   cmake -DIN=<file> -DOUT=<file> -P crlf.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
