# Arbitrary bytes as a PST: the checker and the reader must survive whatever a file holds.
tarnwick_fuzzer(fuzz_pst_bytes SOURCES pst_bytes/PstBytesFuzzer.cpp LIBS tarnstore)
