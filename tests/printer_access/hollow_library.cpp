// A library that loads but lacks every function the program looks for.
extern "C" __attribute__((visibility("default"))) int FakeHollow(void)
{
    return 1;
}
