# The PST reader under `tarnwick dump`: a PST file is outside input. The fuzzer damages a PST it
# writes itself, so it needs no sample files.
tarnwick_fuzzer(fuzz_pst SOURCES pst/PstFuzzer.cpp LIBS tarnstore)
