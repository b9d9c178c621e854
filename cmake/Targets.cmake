# The two kinds of library that the project is made of.

# vesk_add_library(<name> SOURCES <file>... [LIBRARIES <target>...])
#
# A static building block. Its users include its headers by their path below src/.
function(vesk_add_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
    add_library(${name} STATIC ${arg_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC vesk_headers ${arg_LIBRARIES})
endfunction()

# vesk_add_plugin(<name> SOURCES <file>... LIBRARIES <target>... EXPORTS <symbol>...)
#
# The plug-in lib<name>.so. It exports exactly the listed symbols and binds to its own definitions
# of them, so plug-ins that share code do not meet when they are loaded into one process.
function(vesk_add_plugin name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;EXPORTS")
    add_library(${name} MODULE ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})

    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    file(CONFIGURE OUTPUT ${script} CONTENT "{ global: ${arg_EXPORTS}; local: *; };\n")
    list(TRANSFORM arg_EXPORTS PREPEND "LINKER:--require-defined=" OUTPUT_VARIABLE required)
    target_link_options(${name} PRIVATE
        LINKER:--version-script=${script} LINKER:-Bsymbolic LINKER:--no-undefined ${required})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})

    add_dependencies(products ${name})
    install(TARGETS ${name} LIBRARY DESTINATION lib)
endfunction()

# Everything that is installed, without the tests.
add_custom_target(products)
