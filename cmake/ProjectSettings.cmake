# Settings every target of the project links as INTERFACE libraries.

add_library(tarnwick_settings INTERFACE)
target_include_directories(tarnwick_settings INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_features(tarnwick_settings INTERFACE cxx_std_20)
target_compile_options(tarnwick_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wimplicit-fallthrough)
if(TARNWICK_WARNINGS_AS_ERRORS)
    target_compile_options(tarnwick_settings INTERFACE -Werror)
endif()
target_compile_definitions(tarnwick_settings INTERFACE _FILE_OFFSET_BITS=64)
# The one version of every program (`tarnwick --version`, the About box, the package): the
# project's own, set in the root CMakeLists.txt.
target_compile_definitions(tarnwick_settings INTERFACE TARNWICK_VERSION="${PROJECT_VERSION}")

if(TARNWICK_SANITIZE)
    target_compile_options(tarnwick_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(tarnwick_settings INTERFACE -fsanitize=address,undefined)
endif()

# In the fuzz build every library is instrumented for coverage, so that the fuzzers are guided by
# the parsers they exercise and not only by their own entry points.
if(TARNWICK_FUZZ)
    target_compile_options(tarnwick_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()

# A static library of one folder: sources given relative to that folder.
function(tarnwick_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC tarnwick_settings ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()
