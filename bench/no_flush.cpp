// Preloaded into the program for the bench's "no flush" runs: syncfs does nothing, so that the
// first copy can be timed with and without the flush at the end of a run.
extern "C" int syncfs(int fd)
{
    (void)fd;
    return 0;
}
