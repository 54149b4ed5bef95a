// libx265 (the HEVC encoder behind libheif) keeps a few blocks of process-wide state for the life of the
// process; the leak checker of sanitized builds must not count them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
