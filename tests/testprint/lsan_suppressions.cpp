// Fontconfig keeps its font cache for the life of the process, and the
// off-screen GUI application of the image utilities is never torn down
// (Qt cannot make a second one); neither is a leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
