# The snapshot reader: a snapshot file is outside input (no magic, no checksum, counts trusted
# by the format).
tarnwick_fuzzer(fuzz_snapshot SOURCES snapshot/SnapshotFuzzer.cpp LIBS tarnwick_snapshot)
