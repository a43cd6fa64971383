tarnwick_fuzzer(fuzz_scanner SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScannerFuzzer.cpp LIBS tarnwick_core)
