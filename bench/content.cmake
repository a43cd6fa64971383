tarnwick_benchmark(bench_content SOURCES content/ListFillBench.cpp LIBS tarnwick_content PkgConfig::GMIME)
