# Installs the build into a scratch prefix and checks what a packager and a desktop need from it.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

foreach(f bin/scrivana bin/tuio-play bin/tuio-inspect share/applications/scrivana.desktop
          share/icons/hicolor/scalable/apps/scrivana.svg
          share/man/man1/scrivana.1 share/man/man1/tuio-play.1 share/man/man1/tuio-inspect.1)
    if(NOT EXISTS "${PREFIX}/${f}")
        message(FATAL_ERROR "missing from the install tree: ${f}")
    endif()
endforeach()

if(NOT DESKTOP_FILE_VALIDATE)
    message(FATAL_ERROR "desktop-file-validate not found (Debian package desktop-file-utils)")
endif()
execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} "${PREFIX}/share/applications/scrivana.desktop"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()

# The installed tool runs from an unrelated working directory.
execute_process(COMMAND "${PREFIX}/bin/tuio-play" --list
    WORKING_DIRECTORY "${PREFIX}/share" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "zoom-spread")
    message(FATAL_ERROR "installed tuio-play --list failed: ${rc}")
endif()

# Each manual page is its program's own help: its options and its version.
foreach(program_and_option "scrivana|--record-limit" "tuio-play|--replay" "tuio-inspect|--limits")
    string(REPLACE "|" ";" parts "${program_and_option}")
    list(GET parts 0 program)
    list(GET parts 1 option)
    file(READ "${PREFIX}/share/man/man1/${program}.1" page)
    execute_process(COMMAND "${PREFIX}/bin/${program}" --version OUTPUT_VARIABLE version RESULT_VARIABLE rc
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR NOT version MATCHES "^${program} [0-9]")
        message(FATAL_ERROR "${program} --version: ${rc} '${version}'")
    endif()
    string(REPLACE "${program} " "" number "${version}")
    string(TOUPPER "${program}" title)
    # man escapes the option's dashes.
    string(REPLACE "-" "\\-" escaped "${option}")
    foreach(text ".TH ${title} " "${escaped}" "${number}")
        string(FIND "${page}" "${text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "the manual page of ${program} lacks '${text}'")
        endif()
    endforeach()
endforeach()
