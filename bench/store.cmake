# PST written along a conversion's route (EML bytes, importer, writer) beside the EML export of
# the same mailbox, and peak memory for a quarter of the mailbox against all of it.
tarnwick_benchmark(bench_store SOURCES store/StoreBench.cpp
                   LIBS tarnstore tarnwick_output)
