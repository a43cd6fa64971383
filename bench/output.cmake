# EML export of the generated 1 GB mailbox beside a plain copy of the same file to the same disk.
tarnwick_benchmark(bench_output SOURCES output/OutputBench.cpp LIBS tarnwick_output)
# MSG, RTF and HTML export of the same mailbox beside its EML export.
tarnwick_benchmark(bench_message_files SOURCES output/MessageFileBench.cpp LIBS tarnwick_output)
