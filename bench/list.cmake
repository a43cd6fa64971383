tarnwick_benchmark(bench_list SOURCES list/ListBench.cpp LIBS tarnwick_content PkgConfig::GMIME)
