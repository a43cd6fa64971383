tarnwick_fuzzer(fuzz_scanner SOURCES scanner/ScannerFuzzer.cpp LIBS tarnwick_core)
