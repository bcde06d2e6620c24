// Changes the screen's resolution as Windows' display settings do
// (ChangeDisplaySettingsEx), which tells every window with WM_DISPLAYCHANGE;
// for the Windows build's test under wine.
//
//   set_display_mode.exe WIDTH HEIGHT     exit code 0 once the mode is set
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: set_display_mode WIDTH HEIGHT\n", stderr);
        return 64;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[1]));
    mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[2]));
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) std::fprintf(stderr, "set_display_mode: %ld\n", static_cast<long>(result));
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
