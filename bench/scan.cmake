tarnwick_benchmark(bench_scan SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanBenchmark.cpp LIBS tarnwick_core)
