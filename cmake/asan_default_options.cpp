// Defaults of the sanitizer runtime, built into every program of the sanitizer build.
//
// GCC 12's runtime takes a dynamic TLS block that starts 16 bytes into a page for a glibc 2.19
// one and reads the allocator's chunk header before it as the block's bounds; at exit
// LeakSanitizer scans that range and dies ("Tracer caught signal 11") with nothing leaked.
// libjpeg, which Qt's JPEG plugin loads, has such a block in every thread that codes a JPEG, so
// where malloc happened to put it decided the run. Without the interception LeakSanitizer still
// sees what these blocks hold: glibc mallocs them from the dynamic linker, whose allocations it
// counts as reachable.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
