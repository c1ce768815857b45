# Finds oscpack (Debian: liboscpack-dev), which ships neither a CMake package nor a pkg-config file.
# Defines Oscpack_FOUND, Oscpack_INCLUDE_DIR, Oscpack_LIBRARY and the imported target Oscpack::Oscpack.
# Sources include it as <oscpack/osc/OscReceivedElements.h>.

find_path(Oscpack_INCLUDE_DIR
    NAMES oscpack/osc/OscReceivedElements.h
    DOC "Directory that holds the oscpack/ header folder")
find_library(Oscpack_LIBRARY
    NAMES oscpack
    DOC "The oscpack library")

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Oscpack
    REQUIRED_VARS Oscpack_LIBRARY Oscpack_INCLUDE_DIR
    REASON_FAILURE_MESSAGE "install the Debian package liboscpack-dev (sudo apt-get install liboscpack-dev)")

if(Oscpack_FOUND AND NOT TARGET Oscpack::Oscpack)
    add_library(Oscpack::Oscpack UNKNOWN IMPORTED)
    set_target_properties(Oscpack::Oscpack PROPERTIES
        IMPORTED_LOCATION "${Oscpack_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Oscpack_INCLUDE_DIR}")
endif()

mark_as_advanced(Oscpack_INCLUDE_DIR Oscpack_LIBRARY)
