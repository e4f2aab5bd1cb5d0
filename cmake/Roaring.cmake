# CRoaring as the target roaring::roaring: its own CMake package (Debian's
# libroaring-dev installs one), else its pkg-config file, else its header
# and library wherever the compiler looks. Included by the build and by the
# installed package's configuration alike, so that both find it one way.
if(NOT TARGET roaring::roaring)
  find_package(roaring CONFIG QUIET)
endif()
if(NOT TARGET roaring::roaring)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(ROARING QUIET IMPORTED_TARGET roaring)
  endif()
  if(TARGET PkgConfig::ROARING)
    add_library(roaring::roaring INTERFACE IMPORTED)
    set_target_properties(roaring::roaring PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::ROARING)
  endif()
endif()
if(NOT TARGET roaring::roaring)
  find_path(ROARING_INCLUDE_DIR roaring/roaring.h)
  find_library(ROARING_LIBRARY roaring)
  if(NOT ROARING_INCLUDE_DIR OR NOT ROARING_LIBRARY)
    message(FATAL_ERROR "CRoaring (roaring/roaring.h and libroaring) not found: install libroaring-dev")
  endif()
  add_library(roaring::roaring UNKNOWN IMPORTED)
  set_target_properties(roaring::roaring PROPERTIES IMPORTED_LOCATION "${ROARING_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ROARING_INCLUDE_DIR}")
endif()
