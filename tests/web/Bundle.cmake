# Configures (once) and builds the web playground with emscripten into BUILD_DIR.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DEMCMAKE=... -DGENERATOR=... -DWERROR=ON|OFF -P Bundle.cmake
# Debian's emscripten finds its optimizer's node modules through NODE_PATH. It builds its system
# libraries into its cache on first use; where that cache is not writable, one in BUILD_DIR.
set(ENV{NODE_PATH} /usr/share/nodejs)
execute_process(COMMAND em-config CACHE OUTPUT_VARIABLE cache OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(NOT failed AND NOT DEFINED ENV{EM_CACHE})
  execute_process(COMMAND test -w ${cache} RESULT_VARIABLE read_only)
  if(read_only)
    set(ENV{EM_CACHE} ${BUILD_DIR}/emcache)
    message(STATUS "emscripten's cache ${cache} is not writable: using $ENV{EM_CACHE}")
  endif()
endif()
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=Release -DDOTLUME_BUILD_WEB=ON -DDOTLUME_WERROR=${WERROR}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} COMMAND_ERROR_IS_FATAL ANY)
