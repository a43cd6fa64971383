tarnwick_fuzzer(fuzz_terminal_text
    SOURCES cli/TerminalTextFuzzer.cpp ${PROJECT_SOURCE_DIR}/cli/HtmlText.cpp
        ${PROJECT_SOURCE_DIR}/cli/HeaderText.cpp ${PROJECT_SOURCE_DIR}/cli/TextColumns.cpp)
