// A library in the app library's place that lacks the entry point.
extern "C" __attribute__((visibility("default"))) int corvane_not_the_entry_point()
{
    return 0;
}
