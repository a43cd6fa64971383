# The snapshot reader: a snapshot file is outside input (no magic, no checksum, counts trusted
# by the format).
tarnwick_fuzzer(fuzz_snapshot SOURCES snapshot/FuzzSnapshot.cpp LIBS tarnwick_snapshot)
# The Load Snapshot command on arbitrary bytes, with a real mailbox tree behind it.
tarnwick_fuzzer(fuzz_load_snapshot SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/snapshot/FuzzLoadSnapshot.cpp
                LIBS tarnwick_snapshot)
