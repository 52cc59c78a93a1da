# CPack runs this twice: between its install into the staging folder and
# the build of the package, and after the build. Whoever builds the package,
# with whatever umask, it gets the same modes (and, with SOURCE_DATE_EPOCH
# set, the same bytes).
if(NOT CPACK_PACKAGE_FILES)
  # The folders the install made took the builder's umask (mkdir's mode
  # less the umask: 0700 under 077); Debian's policy wants 0755. The files
  # have modes of their own from the install rules.
  file(CHMOD_RECURSE ${CPACK_TEMPORARY_DIRECTORY} DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  return()
endif()

# The .deb's own members (debian-binary and the two tar files) carry the
# modes CPack created them with in their ar headers; they are set to 0644,
# as dpkg-deb writes them. Each header is 60 bytes of text after the
# 8-byte "!<arch>\n": the mode at offset 40 (8 bytes), the size at 48.
set(mode_file ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode)
file(WRITE ${mode_file} "100644  ")
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE ${package} total)
  set(at 8)
  while(at LESS total)
    file(READ ${package} header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${at}")
    endif()
    math(EXPR mode_at "${at} + 40")
    execute_process(COMMAND dd of=${package} bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE ${mode_file} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${package}: the mode of the ar member at byte ${at} was not set")
    endif()
    math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
