# PST written through the RFC 822 importer, beside writing the same messages as .eml files,
# and peak memory for a quarter of the mailbox against all of it.
tarnwick_benchmark(bench_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StoreBench.cpp LIBS tarnstore)
