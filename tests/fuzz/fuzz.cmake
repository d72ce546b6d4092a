# Injected into the top-level project by tools/fuzz.sh through
# CMAKE_PROJECT_Terminais_INCLUDE, in build-fuzz only: once the whole tree has
# been read, fuzz-targets.cmake adds the fuzz targets next to the libraries
# they exercise. The ordinary build never sees this file.
set(TERMINAIS_FUZZ_DIR "${CMAKE_CURRENT_LIST_DIR}")
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL include "${TERMINAIS_FUZZ_DIR}/fuzz-targets.cmake")
