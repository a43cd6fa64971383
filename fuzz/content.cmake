tarnwick_fuzzer(fuzz_content SOURCES content/ContentFuzzer.cpp LIBS tarnwick_content)
# Coverage feedback from the library under test, not only from the entry point.
target_compile_options(tarnwick_content PRIVATE -fsanitize=fuzzer-no-link)
