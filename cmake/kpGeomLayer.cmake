# Compile settings of our own code, and the helper that declares one layer of the library.

add_library(kpGeomWarnings INTERFACE)
if(PROJECT_IS_TOP_LEVEL)
    if(MSVC)
        target_compile_options(kpGeomWarnings INTERFACE /W4 /WX /fp:strict)
    else()
        target_compile_options(kpGeomWarnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                        -Werror -ffp-contract=off -fno-fast-math)
    endif()
elseif(NOT MSVC)
    target_compile_options(kpGeomWarnings INTERFACE -ffp-contract=off -fno-fast-math)
endif()

set(KPGEOM_LAYERS "" CACHE INTERNAL "")

# kpgeom_layer(NAME SOURCES ... [DEPENDS layer ...])
# An object library of the shared library: its sources export with KPGEOM_API.
function(kpgeom_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_SOURCES)
        # A layer whose first sources are still to come builds as an empty object library.
        set(empty "${CMAKE_CURRENT_BINARY_DIR}/${name}Empty.cpp")
        file(WRITE "${empty}" "// This layer has no sources yet.\n")
        set(ARG_SOURCES "${empty}")
    endif()
    add_library(${name} OBJECT ${ARG_SOURCES})
    target_compile_definitions(${name} PRIVATE KPGEOM_BUILDING)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32)
        # A symbol of unique binding (GCC gives one to an inline static member that is used) makes the loader keep
        # the library for good, so that a host could not unload it.
        target_compile_options(${name} PRIVATE -fno-gnu-unique)
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        # A call to an exported function defined in the same source file is bound there, so that it can be inlined
        # and needs no trip through the PLT; a function that a host preloads under the same name no longer replaces
        # it for such calls.
        target_compile_options(${name} PRIVATE -fno-semantic-interposition)
    endif()
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE kpGeomWarnings)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
        target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>)
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    set(KPGEOM_LAYERS ${KPGEOM_LAYERS} ${name} CACHE INTERNAL "")
endfunction()
