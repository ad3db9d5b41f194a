/*
 * Turns a command line into one call of a verb and makes that verb's result the exit code. A
 * single table drives the lookup, the list of verbs and the help texts, so a verb added there
 * appears in all three. main first converts the arguments to the tool's text, then deals with
 * version and help flags, and hands the verb what follows its name. The failure messages that
 * other verbs share are formed here too.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "platform/print.h"
#include "platform/system_text.h"
#include "platform/text.h"

namespace moze_cli {
namespace {

// Declared ahead because the table names these functions while run_help, through usage and
// find_verb, reads the table.
int run_help(int argc, char **argv);
void help_help();
int run_version(int argc, char **argv);
void help_version();

// The order here is the order in which usage prints the verbs. The four fields are the name, the
// summary, the function that runs the verb and the one that explains it.
const Verb kVerbs[] = {
    {"error", "print the message for a result code", run_error, help_error},
    {"uri", "print the port URI a setting string becomes", run_uri, help_uri},
    {"queues", "list printer queues and the port setting each opens", run_queues, help_queues},
    {"usb", "list attached USB printers and the one \"USB\" opens", run_usb, help_usb},
    {"send", "send a file of raw label language to a printer", run_send, help_send},
    {"status", "ask a printer for its status byte", run_status, help_status},
    {"sn", "ask a printer for its serial number", run_sn, help_sn},
    {"text", "print text in any font and script, drawn here as a picture", run_text, help_text},
#ifdef MOZE_HAVE_VPRINTER
    {"render", "draw files of label language as PNG files, no printer needed", run_render, help_render},
    {"serve", "run the virtual printer (labels to PNG files)", run_serve, help_serve},
    {"demo", "print a sample label to the virtual printer", run_demo, help_demo},
#endif
    {"help", "explain the tool or one verb", run_help, help_help},
    {"version", "print the release", run_version, help_version},
};

void usage(std::FILE *out) {
    moze_platform::print_to(out, "usage: mozelabel VERB [ARGS...]\n\nverbs:\n");
    for (const Verb &verb : kVerbs) moze_platform::print_to(out, "  %-8s %s\n", verb.name, verb.summary);
    moze_platform::print_to(out,
                            "\n'mozelabel help VERB' or 'mozelabel VERB --help' explains a verb;\n"
                            "'mozelabel --version' (or -V, or version) gives the release.\n");
}

// Names must match exactly, case included; null means there is no such verb.
const Verb *find_verb(const char *name) {
    for (const Verb &verb : kVerbs)
        if (std::strcmp(name, verb.name) == 0) return &verb;
    return nullptr;
}

void help_help() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel help [VERB]\n\n"
                            "Lists the verbs, or explains one.\n");
}

int run_help(int argc, char **argv) {
    if (argc == 0) {
        usage(stdout);
        return 0;
    }
    // Two or more arguments also leave verb null, so both mistakes share the branch below, which
    // tells them apart by argc.
    const Verb *verb = argc == 1 ? find_verb(argv[0]) : nullptr;
    if (!verb) {
        moze_platform::print_to(
            stderr, "mozelabel help: %s\n",
            argc == 1 ? ("no verb '" + std::string(argv[0]) + "'").c_str() : "takes one VERB at most");
        usage(stderr);
        return 2;
    }
    verb->help();
    return 0;
}

void help_version() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel version\n\n"
                            "Prints the release and the version of the label command interface;\n"
                            "'mozelabel --version' and 'mozelabel -V' do the same.\n");
}

int run_version(int argc, char **argv) {
    if (argc != 0) {
        complain("version", "takes no arguments; '" + std::string(argv[0]) + "' is one too many");
        return 2;
    }
    moze_platform::print_to(stdout, "mozelabel %s (command interface %d)\n", MOZELABEL_VERSION_STRING,
                            KVAD_GetDllVersion());
    return 0;
}

// "/?" as well, as Windows programs take it.
bool is_help_flag(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "/?") == 0;
}

}  // namespace

// The scan stops at "--", so that a plain argument after it may be spelled like a help flag: in
// "-- --help" the second word is left to the verb.
bool wants_help(int argc, char **argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (is_help_flag(argv[i])) return true;
    }
    return false;
}

void print_failure(const char *what, int code) {
    moze_platform::print_to(stderr, "%s: %d: %s\n", what, code, message_of(code).c_str());
}

std::string message_of(int code, int language) {
    // Positive codes are looked up as system errors, zero and negative ones as the library's own.
    // If FormatError fails the message is empty, and print_failure still shows the number.
    if (code > 0) return moze_platform::system_text(code, language);
    char message[512];
    if (FormatError(code, language, message, 0, sizeof message) != 0) return "";
    return moze_platform::library_text(message);
}

}  // namespace moze_cli

int main(int argc, char **argv) {
    using namespace moze_cli;
    // The arguments as the tool's text (on Windows from the UTF-16 command line).
    std::vector<std::string> arguments = moze_platform::program_arguments(argc, argv);
    // These point into the strings of arguments, which must therefore be neither resized nor
    // reassigned while a verb runs. The closing null keeps the usual promise that argv[argc] is
    // null.
    std::vector<char *> pointers;
    for (std::string &argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
    // Lines reach a pipe in the order they were written, stdout's among
    // stderr's (the Windows C library has no line buffering, so none there).
#ifdef _WIN32
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    // Buffering must be chosen before the first output on the stream, hence ahead of every branch
    // that prints.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    // The flag counts only when it stands alone; with anything after it, it is looked up as a verb
    // and refused as unknown.
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0))
        return run_version(0, nullptr);
    // Help that was asked for goes to stdout with code 0; a missing verb is a usage error, on
    // stderr with code 2.
    if (argc < 2 || is_help_flag(argv[1])) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (const Verb *verb = find_verb(argv[1])) {
        // Checked before the verb reads its arguments, so help appears even when its other options
        // are wrong. Both calls skip two entries, the program name and the verb.
        if (wants_help(argc - 2, argv + 2)) {
            verb->help();
            return 0;
        }
        return verb->run(argc - 2, argv + 2);
    }
    moze_platform::print_to(stderr, "mozelabel: unknown verb '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
