# .eml bytes → RFC 822 import → PST in memory → the structural checker must find nothing.
tarnwick_fuzzer(fuzz_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StoreFuzzer.cpp LIBS tarnstore)
# Arbitrary bytes as a PST: the checker and the reader must survive whatever a file holds.
tarnwick_fuzzer(fuzz_pst SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pst/PstFuzzer.cpp LIBS tarnstore)
