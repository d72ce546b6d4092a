# libFuzzer targets (clang; see tools/fuzz.sh). The libraries come from the
# same tree, compiled with -fsanitize=fuzzer-no-link,address,undefined.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "the fuzz targets need clang (tools/fuzz.sh configures build-fuzz with clang++-14)")
endif()

set(FUZZ_TARGETS
  fuzz_ini        # win::TIniFile::FromText and its readers
  fuzz_cripto     # TFuncoes::CriptoTexto, both directions
  fuzz_versao     # win::ReadFixedFileVersion over a byte buffer
  fuzz_registro   # win::TRegistryFile::Parse and the value readers
  fuzz_campo      # TFuncoes::PegaCampo
  fuzz_entrada    # data::LeEntrada, the journal entry's reader
)
foreach(alvo IN LISTS FUZZ_TARGETS)
  add_executable(${alvo} ${TERMINAIS_FUZZ_DIR}/${alvo}.cpp)
  target_link_options(${alvo} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${alvo} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
target_link_libraries(fuzz_ini PRIVATE win)
target_link_libraries(fuzz_versao PRIVATE win)
target_link_libraries(fuzz_registro PRIVATE win)
target_link_libraries(fuzz_cripto PRIVATE funcoes cifra_ref)
target_link_libraries(fuzz_campo PRIVATE funcoes)
target_link_libraries(fuzz_entrada PRIVATE data)
add_custom_target(fuzz_all DEPENDS ${FUZZ_TARGETS})
