# Configures (once) and builds the web playground with emscripten into BUILD_DIR.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DEMCMAKE=... -DGENERATOR=... -DWERROR=ON|OFF -P Bundle.cmake
# Debian's emscripten finds its optimizer's node modules through NODE_PATH. Its system libraries
# come prebuilt in a frozen cache, which it only reads, so any user can build.
set(ENV{NODE_PATH} /usr/share/nodejs)
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
      -DCMAKE_BUILD_TYPE=Release -DDOTLUME_BUILD_WEB=ON -DDOTLUME_WERROR=${WERROR}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} COMMAND_ERROR_IS_FATAL ANY)
