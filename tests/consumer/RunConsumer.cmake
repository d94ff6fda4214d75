# Installs the build into a fresh prefix, then configures, builds and runs the consumer against it.
# Expects BUILD_DIR, SOURCE_DIR, WORK_DIR, GENERATOR, CONFIG, the compiler and flags of the
# build (CXX, CXX_FLAGS, LINK_FLAGS), which a sanitizer build needs to link its library, and
# whether the build holds the Qt host and the renderer (WITH_QT, WITH_RENDER: 1 or 0).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
    -DWITH_QT=${WITH_QT} -DWITH_RENDER=${WITH_RENDER})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
run(${WORK_DIR}/build/consumer_platform)
if(WITH_RENDER)
  run(${prefix}/bin/dotlume-render --help)
endif()
