// Under LeakSanitizer: fontconfig keeps caches for the life of the process and frees them only
// in FcFini, which Qt never calls, so each test process that draws text would report them.
// Only fontconfig's own allocations are left out; a leak in our code is still reported.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
