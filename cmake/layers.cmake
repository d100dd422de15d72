# The source layers, each a folder of src/ and a library, each using only the layers below it:
#   input   the database format: reader, coding, layout, section readings
#   guide   the reading layer: a guide as values, the file table, the walks, source file names
#   cli     what every program shares at its edge: command line, console, output files
#   convert, html, ...   the editions, which never use one another
# brevix_layer(NAME USES lower... SOURCES files...) makes the library brevix_<NAME> from
# src/<NAME>/, linked to the layers it uses, and checks at build time that no file of the
# folder includes a header of a layer it may not use: such an include does not build.
function(brevix_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;SOURCES")
  set(allowed ${name})
  foreach(lower IN LISTS arg_USES)
    get_target_property(lower_allowed brevix_${lower} BREVIX_LAYERS)
    list(APPEND allowed ${lower_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  file(GLOB layer_files CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${name}/*.h ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
  # Lists travel to the script joined by '|', as a command line would split them at ';'.
  string(JOIN "|" allowed_arg ${allowed})
  string(JOIN "|" files_arg ${layer_files})
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DALLOWED=${allowed_arg} -DFILES=${files_arg}
      -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${layer_files} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of the ${name} layer" VERBATIM)
  add_custom_target(brevix_${name}_layer DEPENDS ${stamp})
  set(sources)
  foreach(src IN LISTS arg_SOURCES)
    list(APPEND sources src/${name}/${src})
  endforeach()
  add_library(brevix_${name} STATIC ${sources})
  add_dependencies(brevix_${name} brevix_${name}_layer)
  target_include_directories(brevix_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(lower IN LISTS arg_USES)
    target_link_libraries(brevix_${name} PUBLIC brevix_${lower})
  endforeach()
  set_target_properties(brevix_${name} PROPERTIES BREVIX_LAYERS "${allowed}")
endfunction()

# A program's entry, src/<file>: it may use the layers it links, and nothing else.
function(brevix_program name file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "USES")
  set(allowed)
  foreach(lower IN LISTS arg_USES)
    get_target_property(lower_allowed brevix_${lower} BREVIX_LAYERS)
    list(APPEND allowed ${lower_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
  string(JOIN "|" allowed_arg ${allowed})
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DALLOWED=${allowed_arg}
      -DFILES=${CMAKE_SOURCE_DIR}/src/${file} -DSTAMP=${stamp}
      -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/src/${file} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking the includes of ${name}" VERBATIM)
  add_custom_target(${name}_layer DEPENDS ${stamp})
  add_executable(${name} src/${file})
  add_dependencies(${name} ${name}_layer)
  foreach(lower IN LISTS arg_USES)
    target_link_libraries(${name} PRIVATE brevix_${lower})
  endforeach()
endfunction()
