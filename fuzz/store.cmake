# .eml bytes → RFC 822 import → PST in memory → the structural checker must find nothing.
tarnwick_fuzzer(fuzz_store SOURCES store/StoreFuzzer.cpp LIBS tarnstore)
