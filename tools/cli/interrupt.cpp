#include "cli/interrupt.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace moze_cli {

namespace {

InterruptPlan g_plan{};
std::atomic<int> g_count{0};

void say(const char *text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing more can be done from a signal handler.
    }
}

// The number in decimal, without allocating: safe in a signal handler.
void say_number(long long n) {
    char digits[24];
    int i = sizeof digits;
    digits[--i] = '\0';
    if (n <= 0) digits[--i] = '0';
    for (; n > 0 && i > 0; n /= 10) digits[--i] = static_cast<char>('0' + n % 10);
    say(digits + i);
}

void on_signal(int signal_number) {
#ifdef _WIN32
    std::signal(signal_number, on_signal);  // Windows resets the handler on each signal
#endif
    const int count = ++g_count;
    say("\nmozelabel ");
    say(g_plan.verb);
    if (count == 1) {
        say(": ");
        say(g_plan.first);
        // Whoever sent a termination signal did not type Ctrl-C.
        say(signal_number == SIGTERM ? "; a second termination signal quits now\n" : "; Ctrl-C again to quit now\n");
        if (g_plan.on_first) g_plan.on_first();
        return;
    }
    say(": quit");
    if (g_plan.bytes_out) {
        say(" after ");
        say_number(g_plan.bytes_out->load());
        say(" bytes had gone out");
    }
    say("\n");
    _exit(130);
}

void install(void (*handler)(int)) {
#ifdef _WIN32
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
#else
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
#endif
}

}  // namespace

void catch_interrupts(const InterruptPlan &plan) {
    g_plan = plan;
    g_count = 0;
    install(on_signal);
}

void release_interrupts() { install(SIG_DFL); }

bool interrupted() { return g_count.load() > 0; }

}  // namespace moze_cli
