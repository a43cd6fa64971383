# Outside libraries, all from Debian packages (scripts/install-deps.sh installs them).
find_package(PkgConfig REQUIRED)
pkg_check_modules(GMIME REQUIRED IMPORTED_TARGET gmime-3.0)
find_package(nlohmann_json 3 REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
if(TARNWICK_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(TARNWICK_BENCH)
    find_package(benchmark QUIET)
endif()

# The programs allocate through jemalloc where it is installed. Messages are parsed on worker
# threads and freed on others, and glibc's allocator then spends much of a conversion in its
# arena locks and in consolidating freed chunks; jemalloc's per-thread caches avoid both. The
# sanitizer builds keep their own allocator.
option(TARNWICK_JEMALLOC "Link the programs with jemalloc when it is installed" ON)
add_library(tarnwick_allocator INTERFACE)
if(TARNWICK_JEMALLOC AND NOT TARNWICK_SANITIZE)
    pkg_check_modules(JEMALLOC IMPORTED_TARGET jemalloc)
    if(JEMALLOC_FOUND)
        target_link_libraries(tarnwick_allocator INTERFACE PkgConfig::JEMALLOC)
    endif()
endif()

# The PST checksums run on ISA-L's CRC-32 where it is installed. It folds the data with
# carry-less multiplies, about nine times zlib's speed on the 8 KiB blocks of a PST, and the
# CRC had been an eighth of the PST writer's time. zlib's serves otherwise.
option(TARNWICK_ISAL "Compute the PST checksums with ISA-L when it is installed" ON)
add_library(tarnwick_crc INTERFACE)
if(TARNWICK_ISAL)
    pkg_check_modules(ISAL IMPORTED_TARGET libisal)
    if(ISAL_FOUND)
        target_link_libraries(tarnwick_crc INTERFACE PkgConfig::ISAL)
        target_compile_definitions(tarnwick_crc INTERFACE TARNWICK_HAVE_ISAL)
    endif()
endif()
