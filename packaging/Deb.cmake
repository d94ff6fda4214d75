# The Debian package, made by cpack -G DEB in the build tree: one package with the libraries,
# headers, CMake and pkg-config files, the tools, the Qt plugin and QML module, the Python module
# and the user guide with its samples, laid out as Debian's own packages are.
#
# The layout of an install is fixed when a tree is configured: the library folder, the paths
# from the CMake package and the pkg-config files back to the prefix, the run paths and Qt's
# folders all follow the prefix. So cpack does not re-aim a tree configured for another prefix
# (for /usr/local, say) at /usr: it installs from a tree configured for /usr with Debian's
# multiarch library folder. A tree configured so is packaged itself; any other gets a packaging
# tree of its own in deb-tree/, with the same compiler, flags and options and no tests, which
# cpack configures and brings up to date before it installs from it.

# The build machine's multiarch folder, as Debian names it.
find_program(DOTLUME_DPKG_ARCHITECTURE dpkg-architecture)
set(multiarch "${CMAKE_LIBRARY_ARCHITECTURE}")
if(DOTLUME_DPKG_ARCHITECTURE)
  execute_process(COMMAND ${DOTLUME_DPKG_ARCHITECTURE} -qDEB_HOST_MULTIARCH
    OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(deb_libdir lib)
if(multiarch)
  set(deb_libdir lib/${multiarch})
endif()

if(NOT (CMAKE_INSTALL_PREFIX STREQUAL "/usr" AND CMAKE_INSTALL_LIBDIR STREQUAL deb_libdir))
  set(deb_tree ${CMAKE_CURRENT_BINARY_DIR}/deb-tree)
  set(deb_cache ${CMAKE_CURRENT_BINARY_DIR}/deb-tree-cache.cmake)
  set(cache "# The cache of the packaging tree ${deb_tree}, written by the configuration of its parent.\n")
  set(unpackaged DOTLUME_BUILD_TESTS DOTLUME_BUILD_BENCH DOTLUME_BUILD_EXAMPLES DOTLUME_BUILD_FUZZ)
  get_cmake_property(variables CACHE_VARIABLES)
  foreach(var IN LISTS variables)
    if(var IN_LIST unpackaged)
      continue()
    endif()
    if(var MATCHES "^(CMAKE_BUILD_TYPE|CMAKE_CXX_COMPILER|CMAKE_CXX_FLAGS|CMAKE_(EXE|SHARED|MODULE)_LINKER_FLAGS|CMAKE_PREFIX_PATH|CMAKE_TOOLCHAIN_FILE|CMAKE_MAKE_PROGRAM|BUILD_SHARED_LIBS|Python3_EXECUTABLE|DOTLUME_(BUILD|WITH)_[A-Z_]+|DOTLUME_WERROR|DOTLUME_PYTHON_INSTALL_DIR)$")
      get_property(type CACHE ${var} PROPERTY TYPE)
      if(type STREQUAL "UNINITIALIZED")
        set(type STRING)
      endif()
      string(APPEND cache "set(${var} [==[$CACHE{${var}}]==] CACHE ${type} \"\" FORCE)\n")
    endif()
  endforeach()
  string(APPEND cache "set(CMAKE_INSTALL_PREFIX /usr CACHE PATH \"\" FORCE)\n"
    "set(CMAKE_INSTALL_LIBDIR ${deb_libdir} CACHE PATH \"\" FORCE)\n"
    "set(DOTLUME_INSTALL ON CACHE BOOL \"\" FORCE)\n")
  foreach(var IN LISTS unpackaged)
    string(APPEND cache "set(${var} OFF CACHE BOOL \"\" FORCE)\n")
  endforeach()
  file(WRITE ${deb_cache} "${cache}")
  configure_file(DebTree.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/DebTree.cmake @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/DebTree.cmake)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dotlume)
set(CPACK_PACKAGE_VENDOR "the Dotlume developers")
set(CPACK_PACKAGE_CONTACT "the Dotlume developers <dev@dotlume.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}: library, headers, tools and user guide")
set(CPACK_PACKAGE_DESCRIPTION "A C++20 library that imitates a monochrome LCD dot-matrix panel, with its
headers, CMake package and pkg-config files, and:")
if(TARGET dotlume-render)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n - dotlume-render, which renders a component description to pictures")
endif()
if(TARGET dotlume-view)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n - dotlume-view, which shows one live")
endif()
if(TARGET dotlume_designer OR TARGET dotlume_quick)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n - a Qt Designer plugin and a QML module for Qt 6")
endif()
if(TARGET dotlume_python)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n - the dotlume Python module")
endif()
string(APPEND CPACK_PACKAGE_DESCRIPTION "\nThe user guide and its samples are in /usr/share/doc/Dotlume.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)

# Stripped as Debian strips its packages, debug information left out; manual pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/Stage.cmake)
set(CPACK_DOTLUME_STRIP "${CMAKE_STRIP}")

# What the tools, libraries and modules need to run, found by dpkg-shlibdeps; what a program
# needs to build against the package, and what the Python module needs beside its libraries,
# named here. The module is built for one version of Python.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(depends libfreetype-dev libfontconfig-dev nlohmann-json3-dev)
if(TARGET dotlume_image)
  list(APPEND depends libpng-dev libgif-dev)
endif()
if(TARGET dotlume_qt)
  list(APPEND depends qt6-base-dev)
endif()
if(TARGET dotlume_python)
  math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
  list(APPEND depends "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})"
    "python3 (<< ${Python3_VERSION_MAJOR}.${next_minor})" python3-numpy)
endif()
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
