tarnwick_fuzzer(fuzz_content SOURCES content/ContentFuzzer.cpp LIBS tarnwick_content)
