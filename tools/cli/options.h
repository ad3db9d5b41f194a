// Reading a verb's arguments: "--name VALUE" and "--name=VALUE" alike,
// flags, and the plain arguments ("-" among them, for standard input).
// Every message names the option and what it needs.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace moze_cli {

struct KnownOption {
    const char *name;   // "--out"
    const char *needs;  // what its value is, for messages ("a folder"); null for a flag
};

struct Args {
    std::map<std::string, std::string> values;  // options given, by name, last one wins
    std::vector<std::string> plain;             // the other arguments, in order
    bool has(const char *name) const { return values.count(name) != 0; }
    const char *get(const char *name, const char *fallback = nullptr) const;
};

// False after saying on stderr what is wrong.
bool parse_args(const char *verb, int argc, char **argv, const std::vector<KnownOption> &known, Args &out);

// A whole number from lo to hi for an option; false after saying why.
bool number_option(const char *verb, const char *name, const char *text, long lo, long hi, long &out);

// The resolution of the virtual printer from --dpi N (100 to 600) or --model
// NAME (the model's dot size); `dpi` keeps its value when neither is given.
// False after saying why.
bool resolution_option(const char *verb, const Args &args, int &dpi);
constexpr long kMinDpi = 100, kMaxDpi = 600;

// Says "mozelabel VERB: TEXT" on stderr.
void complain(const char *verb, const std::string &text);

}  // namespace moze_cli
