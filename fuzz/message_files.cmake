# Message bodies as hostile HTML through the page filter and the RTF conversion; .eml bytes to
# a message file.
tarnwick_fuzzer(fuzz_message_files SOURCES message_files/MessageFilesFuzzer.cpp LIBS tarnstore)
