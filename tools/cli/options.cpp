/*
 * Sorts a verb's arguments into named options and plain words, then checks the values that need
 * more than being present. parse_args works from the verb's own list of known options and stores
 * values as text; number_option and resolution_option turn that text into numbers afterwards. Each
 * check reports its own problem through complain before returning false, so the caller has nothing
 * to add.
 */
#include "cli/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mozex/mozex.h"
#include "platform/print.h"

namespace moze_cli {

void complain(const char *verb, const std::string &text) {
    moze_platform::print_to(stderr, "mozelabel %s: %s\n", verb, text.c_str());
}

// The pointer leads into the map and lasts as long as that entry is unchanged. A flag that was
// given yields "", not null.
const char *Args::get(const char *name, const char *fallback) const {
    const auto it = values.find(name);
    return it == values.end() ? fallback : it->second.c_str();
}

namespace {

std::string option_list(const std::vector<KnownOption> &known) {
    std::string out;
    for (const KnownOption &s : known) out += std::string(out.empty() ? "" : ", ") + s.name;
    return out;
}

}  // namespace

// On failure out may already hold the arguments read before the bad one.
bool parse_args(const char *verb, int argc, char **argv, const std::vector<KnownOption> &known, Args &out) {
    bool options_end = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_end && arg == "--") {
            options_end = true;
            continue;
        }
        // Only "--name" is an option: "-" is standard input and "-6" a number.
        if (options_end || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            out.plain.push_back(arg);
            continue;
        }
        const size_t eq = arg.find('=');
        // Without '=' eq is npos and substr takes the whole argument; "--dpi=300" has eq 5 and
        // gives "--dpi".
        const std::string name = arg.substr(0, eq);
        const KnownOption *option = nullptr;
        for (const KnownOption &s : known)
            if (name == s.name) option = &s;
        if (!option) {
            complain(verb, "unknown option '" + name + "'" +
                               (known.empty() ? "; " + std::string(verb) + " takes no options"
                                              : "; " + std::string(verb) + " takes " + option_list(known)) +
                               " (see 'mozelabel help " + verb + "')");
            return false;
        }
        if (!option->needs) {
            if (eq != std::string::npos) {
                complain(verb, name + " takes no value");
                return false;
            }
            out.values[name] = "";
            continue;
        }
        std::string value;
        // A following word is taken as the value unless it starts with "--", so "-" and "-6" are
        // accepted; a value that does start so must be joined with '='.
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] == '-')) {
            value = argv[++i];
        } else {
            complain(verb, name + " needs a value: " + option->needs);
            return false;
        }
        // Catches both "--out=" and an empty word after "--out".
        if (value.empty()) {
            complain(verb, name + " needs a value: " + option->needs);
            return false;
        }
        out.values[name] = value;
    }
    return true;
}

bool number_option(const char *verb, const char *name, const char *text, long lo, long hi, long &out) {
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would look like a new
    // one. The test below also refuses empty text, where end would already stand on the
    // terminator, and trailing characters as in "300x".
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || errno != 0 || v < lo || v > hi) {
        complain(verb, std::string(name) + " takes a whole number from " + std::to_string(lo) + " to " +
                           std::to_string(hi) + ", not '" + text + "'");
        return false;
    }
    out = v;
    return true;
}

bool resolution_option(const char *verb, const Args &args, int &dpi) {
    const char *d = args.get("--dpi"), *m = args.get("--model");
    if (d && m) {
        complain(verb, "give --dpi or --model, not both (a model brings its own resolution)");
        return false;
    }
    if (d) {
        long v = 0;
        if (!number_option(verb, "--dpi", d, kMinDpi, kMaxDpi, v)) return false;
        dpi = static_cast<int>(v);
    }
    if (m) {
        // The virtual printer is a label printer: a receipt model would
        // fail at the first label command, after the printer had started.
        const auto label_model = [](const ModelEntry &row) {
            // The size test also protects the division further down: a dot of 0.125 mm gives 25.4
            // / 0.125 = 203.2, rounded to 203.
            return row.unit_size > 0 && (row.command_set_mask & moze::kLabelLanguageBit) != 0;
        };
        const ModelEntry *row = moze::FindModelByName(m);
        if (!row || !label_model(*row)) {
            std::string names;
            for (size_t i = 0; i < moze::kModelTableSize; ++i)
                if (label_model(moze::kModelTable[i]))
                    names += std::string(names.empty() ? "" : " ") + moze::kModelTable[i].model_name;
            complain(verb, std::string("--model takes a label printer model (") + names + "), not '" + m + "'");
            return false;
        }
        // The model's dot size in millimetres gives its resolution.
        dpi = static_cast<int>(std::lround(25.4 / row->unit_size));
    }
    return true;
}

}  // namespace moze_cli
