# The desktop window: listing a 100,000-message mailbox and showing a preview, beside the same
# jobs on a window with nothing to draw.
if(TARGET tarnwick_ui)
    find_package(Qt6 REQUIRED COMPONENTS Test)
    tarnwick_benchmark(bench_window SOURCES window/WindowBench.cpp
        LIBS tarnwick_ui tarnwick_content Qt6::Test)
endif()
