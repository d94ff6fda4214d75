# dotlume_public_headers(<target> <header>...)
#
# Declares the public headers of a library, named relative to its folder. They are copied into
# ${PROJECT_BINARY_DIR}/include/<Folder>/, the library's include directory for the build tree,
# and installed under include/dotlume/<Folder>/, the one for the install: both offer the same
# headers, and every other header of the folder stays internal. The library's own sources and
# the project's tests and tools reach the internal ones through the source root, which they add
# themselves as a PRIVATE include directory. An internal header goes in the add_library list of
# the folder, beside the sources.
function(dotlume_public_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include)
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/public_headers.txt)

  # A header that left the list must not linger in the build tree's include directory.
  if(EXISTS ${manifest})
    file(STRINGS ${manifest} previous)
    foreach(header IN LISTS previous)
      if(NOT header IN_LIST ARGN)
        file(REMOVE ${root}/${folder}/${header})
      endif()
    endforeach()
  endif()

  set(published)
  foreach(header IN LISTS ARGN)
    configure_file(${header} ${root}/${folder}/${header} COPYONLY)
    list(APPEND published ${folder}/${header})
  endforeach()
  list(JOIN ARGN "\n" lines)
  file(WRITE ${manifest} "${lines}\n")

  target_sources(${target} PRIVATE ${ARGN})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${root}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/dotlume>)
  set_property(TARGET ${target} PROPERTY DOTLUME_PUBLIC_HEADERS ${published})
  if(DOTLUME_INSTALL)
    install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dotlume/${folder})
  endif()
endfunction()

# dotlume_library_properties(<target> <export name>)
#
# What every installed library of the project shares: its exported name, version and ABI
# version, and position-independent code, so that a static build links into a shared object.
function(dotlume_library_properties target export_name)
  add_library(Dotlume::${export_name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${export_name}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    POSITION_INDEPENDENT_CODE ON)
  target_compile_features(${target} PUBLIC cxx_std_20)
  # A shared library finds the others of the project beside it, wherever the prefix lies.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()
