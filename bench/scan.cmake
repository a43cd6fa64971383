tarnwick_benchmark(bench_scan SOURCES scan/ScanBench.cpp LIBS tarnwick_core)
