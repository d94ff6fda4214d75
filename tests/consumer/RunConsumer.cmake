# Configures, builds and runs a project outside Dotlume against the installed package.
# Expects SOURCE_DIR, WORK_DIR, PREFIX (where the package is installed), GENERATOR, CONFIG, the
# compiler and flags of the build (CXX, CXX_FLAGS, LINK_FLAGS), which a sanitizer build needs to
# link its library, whether the build holds the Qt host and the renderer (WITH_QT, WITH_RENDER:
# 1 or 0), and RUN: the commands to run in the project's build directory, separated by "|".
file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
  message("${ARGN}\n${out}")
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
    -DWITH_QT=${WITH_QT} -DWITH_RENDER=${WITH_RENDER})
run(${CMAKE_COMMAND} --build ${build})
string(REPLACE "|" ";" commands "${RUN}")
foreach(command IN LISTS commands)
  separate_arguments(args UNIX_COMMAND "${command}")
  list(POP_FRONT args program)
  if(NOT IS_ABSOLUTE ${program})
    set(program ${build}/${program})
  endif()
  run(${program} ${args})
endforeach()
