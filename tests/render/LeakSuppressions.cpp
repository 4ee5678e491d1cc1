// SDL's video and audio start-up connect to D-Bus, which keeps a buffer for the life of the
// process; the leak checker of sanitizer builds is told not to count it against us.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
