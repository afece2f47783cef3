// SPDX-License-Identifier: MIT
//
// tolva-hello: write a greeting and a line of three numbers, the third
// being the sum of the first two, to standard output.
//
// Arguments are ignored; standard input is never read; nothing is ever
// written to standard error. The exit status is 0 when both lines were
// written and 1 when standard output could not take them. A pipe with no
// reader, a file over its size limit and a terminal that hangs up raise
// SIGPIPE, SIGXFSZ and SIGHUP, whose default action ends the program (a
// shell reports 128 plus the signal's number); where the signal is
// ignored, the write fails, and the status is 1.

#include <stdio.h>
#include <stdlib.h>

int main()
{
    int aa, bb, cc;

    aa = 111122;
    bb = 222222;
    cc = aa + bb;

    puts("Tolva Hello world!");
    printf("%d %d %d \n", aa, bb, cc);

    // Nothing above looks at what puts and printf return: a write error
    // sticks to the stream, so one look at the end covers both calls. Then
    // the close, which pushes out whatever is still buffered and fails if
    // that write fails, and is where some file systems (NFS, quotas) first
    // report that data already accepted could not be stored. msvcrt's
    // fclose does not always report a failed flush, so there the flush
    // comes first, on its own. Any failure is the status 1 that a caller
    // can see, rather than a 0 for lines that never arrived.
#ifdef _WIN32
    if (fflush(stdout) != 0) {
        return EXIT_FAILURE;
    }
#endif
    if (ferror(stdout) != 0 || fclose(stdout) != 0) {
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
