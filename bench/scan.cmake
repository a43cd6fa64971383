# The scan job in-process and `tarnwick scan` as a user runs it, each beside wc -l.
tarnwick_benchmark(bench_scan SOURCES scan/ScanBench.cpp LIBS tarnwick_core)
target_compile_definitions(bench_scan PRIVATE TARNWICK_CLI_PATH="$<TARGET_FILE:tarnwick>")
add_dependencies(bench_scan tarnwick)
