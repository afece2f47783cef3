// SPDX-License-Identifier: MIT
//
// launcher: starts a Windows program with CreateProcess, with the standard
// handles that the test names, waits for it to end, and exits with its exit
// status. A shell, or Wine running a Windows program for one, can only hand
// over what a descriptor makes into a handle; this hands over the handles
// themselves, the way another Windows program would.
//
//   launcher.exe [--stdin=KIND] [--stdout=KIND] PROGRAM
//
// where KIND is
//
//   null          NULL, no handle at all
//   invalid       INVALID_HANDLE_VALUE
//   closed        a handle to NUL that was closed before the start
//   read:PATH     the existing file PATH, opened for reading only
//   write:PATH    the existing file PATH, opened for writing
//   widowed-pipe  the writing end of a pipe whose reading end is closed
//
// A standard handle that is not named is the launcher's own, and so is
// standard error always. Its own failures are a line on standard error
// that begins with "launcher: ", and status 125.

#include <windows.h>

#include <stdio.h>
#include <string.h>

namespace
{

const int launcher_failed = 125;

// Says what failed, with Windows' error code, and ends the launcher.
[[noreturn]] void give_up(const char *what, const char *detail)
{
    (void)fprintf(stderr, "launcher: %s%s (error %lu)\n", what, detail,
                  GetLastError());
    (void)fflush(stderr);
    ExitProcess(launcher_failed);
}

SECURITY_ATTRIBUTES inherited = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// One of the launcher's own standard handles, made inheritable.
HANDLE own(DWORD which)
{
    HANDLE handle = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return handle;
    }
    if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy,
                        0, TRUE, DUPLICATE_SAME_ACCESS) == 0) {
        give_up("cannot pass on its own standard handle", "");
    }
    return copy;
}

HANDLE opened(const char *path, DWORD access)
{
    HANDLE handle = CreateFileA(
        path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        give_up("cannot open ", path);
    }
    return handle;
}

// The handle that KIND names, for the program to inherit.
HANDLE handle_of(const char *kind)
{
    if (strcmp(kind, "null") == 0) {
        return nullptr;
    }
    if (strcmp(kind, "invalid") == 0) {
        return INVALID_HANDLE_VALUE;
    }
    if (strcmp(kind, "closed") == 0) {
        HANDLE handle = opened("NUL", GENERIC_WRITE);
        if (CloseHandle(handle) == 0) {
            give_up("cannot close a handle to NUL", "");
        }
        return handle;
    }
    if (strncmp(kind, "read:", 5) == 0) {
        return opened(kind + 5, GENERIC_READ);
    }
    if (strncmp(kind, "write:", 6) == 0) {
        return opened(kind + 6, GENERIC_WRITE);
    }
    if (strcmp(kind, "widowed-pipe") == 0) {
        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        if (CreatePipe(&reader, &writer, &inherited, 0) == 0 ||
            CloseHandle(reader) == 0) {
            give_up("cannot make a pipe without a reader", "");
        }
        return writer;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    give_up("no such kind of handle: ", kind);
}

} // namespace

int main(int argc, char **argv)
{
    STARTUPINFOA start;
    memset(&start, 0, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = own(STD_INPUT_HANDLE);
    start.hStdOutput = own(STD_OUTPUT_HANDLE);
    start.hStdError = own(STD_ERROR_HANDLE);

    int arg = 1;
    for (; arg < argc && strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (strncmp(argv[arg], "--stdin=", 8) == 0) {
            start.hStdInput = handle_of(argv[arg] + 8);
        } else if (strncmp(argv[arg], "--stdout=", 9) == 0) {
            start.hStdOutput = handle_of(argv[arg] + 9);
        } else {
            SetLastError(ERROR_INVALID_PARAMETER);
            give_up("no such option: ", argv[arg]);
        }
    }
    if (arg != argc - 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        give_up("usage: launcher.exe [--stdin=KIND] [--stdout=KIND] PROGRAM",
                "");
    }

    // The program's command line is its name, quoted.
    char line[MAX_PATH + 3];
    if (snprintf(line, sizeof line, "\"%s\"", argv[arg]) >=
        static_cast<int>(sizeof line)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        give_up("the program's name is too long: ", argv[arg]);
    }
    PROCESS_INFORMATION started;
    if (CreateProcessA(argv[arg], line, nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &start, &started) == 0) {
        give_up("cannot start ", argv[arg]);
    }
    DWORD status = 0;
    if (WaitForSingleObject(started.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        GetExitCodeProcess(started.hProcess, &status) == 0) {
        give_up("cannot learn how the program ended", "");
    }
    return static_cast<int>(status);
}
