// The verbs of the mozelabel tool. Each takes the arguments after its name
// and returns the process exit code.
#pragma once

namespace moze_cli {

struct Verb {
    const char *name;
    const char *summary;
    int (*run)(int argc, char **argv);
    void (*help)();
};

int run_error(int argc, char **argv);
void help_error();
int run_uri(int argc, char **argv);
void help_uri();
int run_queues(int argc, char **argv);
void help_queues();
int run_usb(int argc, char **argv);
void help_usb();
#ifdef MOZE_HAVE_VPRINTER
int run_serve(int argc, char **argv);
void help_serve();
#endif

// True when argv holds --help or -h.
bool wants_help(int argc, char **argv);

// Prints "CODE: message" for a library or system code to stderr.
void print_failure(const char *what, int code);

}  // namespace moze_cli
