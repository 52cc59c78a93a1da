# Faster programs for the builds that are not checked builds: whole-program
# optimization for the optimized builds, which lets the small per-line
# steps of separate files inline into the conversion loop. The C++ runtime
# stays a shared library on POSIX hosts, as the system's packages link it,
# so that its security updates reach the programs.
if(NOT VORTELAN_SANITIZE AND NOT VORTELAN_FUZZ)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT VORTELAN_IPO_SUPPORTED OUTPUT VORTELAN_IPO_OUTPUT LANGUAGES CXX)
  if(VORTELAN_IPO_SUPPORTED)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
  endif()
endif()
