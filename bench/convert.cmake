# The command line as a user runs it: convert --to pst and eml-to-pst of the EML export against
# convert --to eml of the same generated mailbox, the PST run on 1, 2 and all usable cores, and
# peak memory for a quarter and for all of the mailbox.
tarnwick_benchmark(bench_convert SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/convert/ConvertBench.cpp
                   LIBS tarnwick_output)
target_compile_definitions(bench_convert PRIVATE TARNWICK_CLI_PATH="$<TARGET_FILE:tarnwick>")
add_dependencies(bench_convert tarnwick)
