tarnwick_benchmark(bench_content SOURCES content/ContentBench.cpp LIBS tarnwick_content PkgConfig::GMIME)
