// Holds a file open the way another program would (a virus scanner, an editor, a
// backup) for a while, for the tests of the file layer and the run:
//   hold_file PATH SHARE MS
// SHARE is what the hold lets others do meanwhile: none, read, read-delete, all. Prints
// "held" once the file is open, then keeps it open for MS milliseconds.
#include "system/win32_support.h"

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fputs("usage: hold_file PATH none|read|read-delete|all MS\n", stderr);
        return 2;
    }
    const std::wstring share_text = argv[2];
    DWORD share = 0;
    if (share_text == L"read")
        share = FILE_SHARE_READ;
    else if (share_text == L"read-delete")
        share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    else if (share_text == L"all")
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    else if (share_text != L"none") {
        std::fputs("hold_file: SHARE is none, read, read-delete or all\n", stderr);
        return 2;
    }
    const unsigned long milliseconds = std::wcstoul(argv[3], nullptr, 10);
    const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_file: cannot open (Windows error %lu)\n", ::GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    ::Sleep(milliseconds);
    ::CloseHandle(file);
    return 0;
}
