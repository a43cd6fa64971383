# .eml bytes → RFC 822 import → PST in memory → the structural checker must find nothing.
tarnwick_fuzzer(fuzz_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StoreFuzzer.cpp LIBS tarnstore)
# Message bodies as hostile HTML through the page filter and the RTF conversion; .eml bytes to
# a message file.
tarnwick_fuzzer(fuzz_message_files SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/MessageFileFuzzer.cpp
    LIBS tarnstore)
