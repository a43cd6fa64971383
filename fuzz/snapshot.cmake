# The snapshot reader: a snapshot file is outside input (no magic, no checksum, counts trusted
# by the format).
tarnwick_fuzzer(fuzz_snapshot SOURCES snapshot/SnapshotFuzzer.cpp LIBS tarnwick_snapshot)
# The Load Snapshot command on arbitrary bytes, with a real mailbox tree behind it.
tarnwick_fuzzer(fuzz_load_snapshot SOURCES snapshot/LoadSnapshotFuzzer.cpp LIBS tarnwick_snapshot)
