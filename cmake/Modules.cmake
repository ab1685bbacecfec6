# Parts of the program built as modules of their own, put beside the programs and loaded from
# there the first time they are needed (src/office/lazy_module.h). Only the one entry function a
# module exports is visible, so its code never mixes with the program's own. A TEST module is
# built beside the programs for the tests but not installed.
function(orrindale_add_module name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "TEST" "" "SOURCES;LIBS")
    add_library(${name} MODULE ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${arg_LIBS})
    orrindale_warnings(${name})
    if(NOT arg_TEST)
        set_property(GLOBAL APPEND PROPERTY ORRINDALE_MODULES ${name})
    endif()
endfunction()
