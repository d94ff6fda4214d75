# Type-checks a page's script against the built package as a package manager installs it: its
# package.json's exports and types, the declarations, the tag name map.
#   cmake -DPACKAGE=DIR -DCONSUMER=FILE -DWORK=DIR -DTSC=PATH -P TypeCheck.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/node_modules)
file(CREATE_LINK ${PACKAGE} ${WORK}/node_modules/dotlume-display SYMBOLIC)
file(COPY ${CONSUMER} DESTINATION ${WORK})
get_filename_component(name ${CONSUMER} NAME)
execute_process(COMMAND ${TSC} --noEmit --strict --target es2022 --lib es2022,dom --module node16
    --moduleResolution node16 ${name}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the package's declarations do not type-check ${name}")
endif()
