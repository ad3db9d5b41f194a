/*
 * Ties Ctrl+C and Ctrl+Break to one handler and writes text to the console or wherever a stream is
 * redirected. The handler sits in a global because the system calls on_control on a thread of its
 * own. write_text sends UTF-16 straight to a console, and ANSI code page bytes through the C
 * stream in other cases.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/win32/wide.h"

namespace moze_platform {

namespace {

void (*volatile g_on_interrupt)(bool) = nullptr;

// Runs on a thread the system starts for each event.
BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (g_on_interrupt) g_on_interrupt(false);
    // TRUE ends the handling here, so the default handler does not end the process; other events,
    // such as closing the console, get FALSE and pass on.
    return TRUE;
}

}  // namespace

void set_interrupt_handler(void (*on_interrupt)(bool)) {
    // Stored before the registration, so that an event arriving at once finds it.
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

void write_text(std::FILE *stream, const std::string &text) {
    const HANDLE handle = stream == stdout   ? GetStdHandle(STD_OUTPUT_HANDLE)
                          : stream == stderr ? GetStdHandle(STD_ERROR_HANDLE)
                                             : INVALID_HANDLE_VALUE;
    DWORD mode = 0;
    // GetConsoleMode fails for a file or a pipe, which is how redirected output is told from a
    // console.
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        const std::string bytes = utf8_to_code_page(text, CP_ACP);
        std::fwrite(bytes.data(), 1, bytes.size(), stream);
        return;
    }
    std::fflush(stream);  // what went out through the C library comes first
    const std::wstring wide = to_wide(text);
    // In pieces the console takes at once, never between the halves of a
    // surrogate pair.
    constexpr std::size_t kPiece = 4096;
    for (std::size_t at = 0; at < wide.size();) {
        std::size_t n = wide.size() - at < kPiece ? wide.size() - at : kPiece;
        // If unit 4096 of a piece is a high surrogate, the piece shrinks to 4095 and the pair
        // opens the next one.
        if (n == kPiece && IS_HIGH_SURROGATE(wide[at + n - 1])) --n;
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + at, static_cast<DWORD>(n), &written, nullptr) || written == 0) return;
        // The console may take fewer units than offered, so the loop advances by what was written;
        // zero written returns above, or the loop would not end.
        at += written;
    }
}

}  // namespace moze_platform
