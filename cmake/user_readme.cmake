# The users' part of README.md, for the installed documentation: from the
# top to the heading "## Install", where the builders' part begins.
#   cmake -DIN=<README.md> -DOUT=<file> -P user_readme.cmake
file(READ ${IN} text)
string(FIND "${text}" "\n## Install" end)
if(end EQUAL -1)
  message(FATAL_ERROR "${IN} has no \"## Install\" heading")
endif()
string(SUBSTRING "${text}" 0 ${end} text)
file(WRITE ${OUT} "${text}")
