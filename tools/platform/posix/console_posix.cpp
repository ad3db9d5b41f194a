/*
 * Routes SIGINT and SIGTERM to one callback kept in a file-level pointer, and passes text to the
 * streams byte for byte. Releasing restores the default signal actions but leaves the pointer set.
 */
#include "platform/console.h"

#include <csignal>

#include <unistd.h>

namespace moze_platform {

namespace {

void (*g_on_interrupt)(bool) = nullptr;

void on_signal(int signal_number) {
    if (g_on_interrupt) g_on_interrupt(signal_number == SIGTERM);
}

void install(void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

void set_interrupt_handler(void (*on_interrupt)(bool)) {
    // Stored before the handler is installed, so that a signal arriving at once already finds its
    // callback.
    g_on_interrupt = on_interrupt;
    install(on_signal);
}

void release_interrupt_handler() { install(SIG_DFL); }

void write_stderr_now(const char *text, std::size_t length) {
    if (write(STDERR_FILENO, text, length) < 0) {
        // Nothing more can be done from a signal handler.
    }
}

void use_binary_mode(std::FILE *) {}

void write_text(std::FILE *stream, const std::string &text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace moze_platform
