# Compiler settings shared by every target of the project, through the interface target scrivana_options.

set(SCRIVANA_SANITIZE "" CACHE STRING
    "Build with sanitizers: empty, 'address,undefined' or 'thread'")

add_library(scrivana_options INTERFACE)
target_compile_options(scrivana_options INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic>
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)

if(SCRIVANA_SANITIZE)
    target_compile_options(scrivana_options INTERFACE
        -fsanitize=${SCRIVANA_SANITIZE} -fno-omit-frame-pointer -g)
    target_link_options(scrivana_options INTERFACE -fsanitize=${SCRIVANA_SANITIZE})
    if(SCRIVANA_SANITIZE MATCHES "undefined")
        # A report stops the program, so it fails its test instead of scrolling past. GCC leaves float-to-int
        # conversions out of "undefined"; non-finite coordinates from the network would reach them.
        target_compile_options(scrivana_options INTERFACE -fno-sanitize-recover=all
            $<$<CXX_COMPILER_ID:GNU>:-fsanitize=float-cast-overflow>)
        target_link_options(scrivana_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-fsanitize=float-cast-overflow>)
    endif()
    if(SCRIVANA_SANITIZE STREQUAL "thread")
        target_compile_definitions(scrivana_options INTERFACE SCRIVANA_TSAN=1)
    endif()
endif()
