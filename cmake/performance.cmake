# Faster programs for the builds that are not checked builds: the C++
# runtime linked in, which saves each program start the loading of two
# shared libraries (a run starts two programs), and whole-program
# optimization for the optimized builds, which lets the small per-line
# steps of separate files inline into the conversion loop.
if(NOT VORTELAN_SANITIZE AND NOT VORTELAN_FUZZ)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_link_options(-static-libstdc++ -static-libgcc)
  endif()
  include(CheckIPOSupported)
  check_ipo_supported(RESULT VORTELAN_IPO_SUPPORTED OUTPUT VORTELAN_IPO_OUTPUT LANGUAGES CXX)
  if(VORTELAN_IPO_SUPPORTED)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELWITHDEBINFO ON)
  endif()
endif()
