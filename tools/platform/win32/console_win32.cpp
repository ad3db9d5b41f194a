#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace moze_platform {

namespace {

void (*volatile g_on_interrupt)(bool) = nullptr;

// Runs on a thread the system starts for each event.
BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (g_on_interrupt) g_on_interrupt(false);
    return TRUE;
}

}  // namespace

void set_interrupt_handler(void (*on_interrupt)(bool)) {
    g_on_interrupt = on_interrupt;
    SetConsoleCtrlHandler(on_control, TRUE);
}

void release_interrupt_handler() {
    SetConsoleCtrlHandler(on_control, FALSE);
    g_on_interrupt = nullptr;
}

void write_stderr_now(const char *text, std::size_t length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

void use_binary_mode(std::FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }

}  // namespace moze_platform
