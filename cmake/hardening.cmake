# The hardening flags of the host's packages, where the host says them
# (dpkg-buildflags, with every hardening feature on): stack protection,
# fortified C library calls, a read-only relocation table bound at start,
# as Debian builds its own programs. The optimization and debug flags of
# that list are left to the build type. Checked builds, cross builds and
# hosts without dpkg-buildflags go without.
find_program(VORTELAN_DPKG_BUILDFLAGS dpkg-buildflags)
if(VORTELAN_DPKG_BUILDFLAGS AND NOT VORTELAN_SANITIZE AND NOT VORTELAN_FUZZ AND NOT WIN32
   AND NOT CMAKE_CROSSCOMPILING)
  set(VORTELAN_HARDENING_COMPILE)
  set(VORTELAN_HARDENING_LINK)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${VORTELAN_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O).*")
    # The fortified calls need an optimized build; a Debug build would
    # warn on every file.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      list(FILTER flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
    endif()
    if(kind STREQUAL "LDFLAGS")
      list(APPEND VORTELAN_HARDENING_LINK ${flags})
    else()
      list(APPEND VORTELAN_HARDENING_COMPILE ${flags})
    endif()
  endforeach()
  add_compile_options(${VORTELAN_HARDENING_COMPILE})
  add_link_options(${VORTELAN_HARDENING_LINK})
  list(JOIN VORTELAN_HARDENING_COMPILE " " compile)
  list(JOIN VORTELAN_HARDENING_LINK " " link)
  message(STATUS "Hardening from dpkg-buildflags: ${compile} ${link}")
endif()
