// Ctrl-C for verbs that stop at a safe point: the first Ctrl-C (or SIGTERM)
// says what will happen and asks the verb to stop; a second one quits at
// once with exit code 130.
#pragma once

#include <atomic>

namespace moze_cli {

struct InterruptPlan {
    const char *verb;    // for the messages
    const char *first;   // said on the first signal, after "mozelabel VERB: "
    void (*on_first)();  // called in the signal handler: async-signal-safe only
    // When set, the quit message says how many bytes had gone out.
    const std::atomic<long long> *bytes_out;
};

// Installs the handler (POSIX: without SA_RESTART, so that blocking calls
// return; Windows: the console's control handler).
void catch_interrupts(const InterruptPlan &plan);
// Puts the default handlers back.
void release_interrupts();
// True once the first signal has come.
bool interrupted();

}  // namespace moze_cli
