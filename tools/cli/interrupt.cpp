/*
 * Gives a running verb two stages of interruption: the first signal runs the plan's callback and
 * returns, the next ends the process. The plan and the count are file-wide because the handler
 * gets nothing but the termination flag, so both are set before the handler is installed.
 */
#include "cli/interrupt.h"

#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace moze_cli {

namespace {

InterruptPlan g_plan{};
std::atomic<int> g_count{0};

void say(const char *text) { moze_platform::write_stderr_now(text, std::strlen(text)); }

// The number in decimal, without allocating: safe in a signal handler.
void say_number(long long n) {
    // Digits are filled in from the end, so 305 is stored as 5, 0, 3; zero and negative numbers
    // print as 0.
    char digits[24];
    int i = sizeof digits;
    digits[--i] = '\0';
    if (n <= 0) digits[--i] = '0';
    for (; n > 0 && i > 0; n /= 10) digits[--i] = static_cast<char>('0' + n % 10);
    say(digits + i);
}

void on_interrupt(bool termination) {
    const int count = ++g_count;
    say("\nmozelabel ");
    say(g_plan.verb);
    if (count == 1) {
        say(": ");
        say(g_plan.first);
        // Whoever sent a termination signal did not type Ctrl-C.
        say(termination ? "; a second termination signal quits now\n" : "; Ctrl-C again to quit now\n");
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
    // _Exit runs no atexit handlers or destructors, which could block or deadlock inside a signal
    // handler.
    std::_Exit(130);
}

}  // namespace

void catch_interrupts(const InterruptPlan &plan) {
    g_plan = plan;
    g_count = 0;
    moze_platform::set_interrupt_handler(on_interrupt);
}

void release_interrupts() { moze_platform::release_interrupt_handler(); }

bool interrupted() { return g_count.load() > 0; }

}  // namespace moze_cli
