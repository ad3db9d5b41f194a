// The verbs of the mozelabel tool. Each takes the arguments after its name
// and returns the process exit code.
#pragma once

#include <string>
#include <vector>

struct Printer;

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
int run_send(int argc, char **argv);
void help_send();
int run_status(int argc, char **argv);
void help_status();
int run_sn(int argc, char **argv);
void help_sn();
int run_text(int argc, char **argv);
void help_text();
#ifdef MOZE_HAVE_VPRINTER
int run_render(int argc, char **argv);
void help_render();
int run_serve(int argc, char **argv);
void help_serve();
int run_demo(int argc, char **argv);
void help_demo();
#endif

// Takes --port SETTING and --model NAME from argv; the other arguments go to
// rest. False (after saying why) when something is wrong.
bool printer_options(const char *verb, int argc, char **argv, const char **setting, const char **model,
                     std::vector<std::string> &rest);
// Creates a printer for the model (null: the default) and opens its port;
// says why on failure and returns the code.
int open_printer(const char *verb, const char *setting, const char *model, ::Printer **out);
// The start of a verb that asks the printer one question: --port and
// --model, no other argument, the printer created and its port open.
// 0 with *out set, else the verb's exit code (2: usage, 1: no printer).
int open_query_printer(const char *verb, int argc, char **argv, ::Printer **out);
// The model the printer verbs use without --model.
extern const char kDefaultModel[];

// True when argv holds --help, -h or /?.
bool wants_help(int argc, char **argv);

// Prints "CODE: message" for a library or system code to stderr.
void print_failure(const char *what, int code);
// The message for a library code (0 and below; "" when it has none) or a
// system code, in the tool's text; language as FormatError takes it.
std::string message_of(int code, int language = 0);

}  // namespace moze_cli
