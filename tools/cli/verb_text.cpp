// mozelabel text --port SETTING --font FONT --height N [options] TEXT|-
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/port_option.h"
#include "cli/verbs.h"
#include "mozelabel/mozelabel.h"
#include "platform/console.h"
#include "platform/print.h"

namespace moze_cli {

void help_text() {
    moze_platform::print_to(stdout,
                            "usage: mozelabel text --port SETTING --font FONT --height N [--model NAME]\n"
                            "                      [--x N] [--y N] [--rotation DEGREES]\n"
                            "                      [--bold] [--italic] [--underline] TEXT\n\n"
                            "Prints one label holding TEXT drawn on this computer in any installed\n"
                            "font and sent as a picture (KVAD_TextPicture): scripts the printer has\n"
                            "no font for, joined and right-to-left ones too. TEXT is UTF-8; a line\n"
                            "feed in it starts a new line; '-' reads the text from standard input.\n"
                            "The label is cleared first and printed once after the picture.\n\n%s"
                            "  --model NAME       a built-in model (default %s), whose print width\n"
                            "                     bounds the picture\n"
                            "  --font FONT        an installed font family ('fc-list : family' on\n"
                            "                     Linux) or the path of a font file\n"
                            "  --height N         line height in dots, 4 to 1000\n"
                            "  --x N, --y N       top-left corner of the picture in dots (default 0)\n"
                            "  --rotation DEGREES 0, 90, 180 or 270, turned clockwise (default 0)\n"
                            "  --bold, --italic, --underline\n"
                            "                     the style; the family's own faces where it has them\n",
                            kPortHelp, kDefaultModel);
}

namespace {

// The text from the argument, or all of standard input for '-'.
bool text_argument(const std::string &argument, std::string &text) {
    // Only an argument that is exactly "-" means standard input; anything else, an empty string
    // too, is the label's text as it stands.
    if (argument != "-") {
        text = argument;
        return true;
    }
    // Set before the first read, so that no block is translated; a CR LF at the end therefore
    // arrives whole and is taken off by hand below.
    moze_platform::use_binary_mode(stdin);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, n);
    // fread returns 0 both at the end of the input and on an error, so the loop alone cannot tell
    // a complete text from one cut short.
    if (std::ferror(stdin)) {
        complain("text", "cannot read standard input");
        return false;
    }
    // The last line's end is the file's, not an empty line of the label.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Together the two tests remove one line end: "A\r\n" becomes "A", while "A\n\n" becomes "A\n"
    // and keeps its empty line. A CR at the very end goes even when no LF followed it.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
}

// Turns degrees into quarter turns: 0, 90, 180 and 270 give 0, 1, 2 and 3. The division drops any
// remainder, so the caller has to refuse other angles first.
int rotation_index(long degrees) { return static_cast<int>(degrees / 90); }

}  // namespace

// Checks all options and the number of arguments before it reads standard input, and reads the
// text before it opens the port. A usage mistake thus exits with 2 without touching the printer,
// and an input that is slow or fails does not keep the port open. Whatever goes wrong from the
// reading on exits with 1.
int run_text(int argc, char **argv) {
    Args args;
    if (!parse_args("text", argc, argv,
                    {{"--port", "a port setting such as NET,192.168.1.100 or queue:NAME"},
                     {"--model", "a model name such as ML-310"},
                     {"--font", "a font family or the path of a font file"},
                     {"--height", "a line height in dots, 4 to 1000"},
                     {"--x", "a position in dots"},
                     {"--y", "a position in dots"},
                     {"--rotation", "0, 90, 180 or 270"},
                     {"--bold", nullptr},
                     {"--italic", nullptr},
                     {"--underline", nullptr}},
                    args))
        return 2;
    const char *setting = args.get("--port"), *font = args.get("--font"), *height_text = args.get("--height");
    if (!setting || !font || !height_text) {
        complain("text", "--port SETTING, --font FONT and --height N are needed (see 'mozelabel help text')");
        return 2;
    }
    if (args.plain.size() != 1) {
        // The list is either empty here or holds at least two entries, so plain[1] exists in the
        // second branch. Hello World typed without quotes gives two entries, and the message names
        // 'World'.
        complain("text", args.plain.empty()
                             ? "TEXT is needed, or '-' for standard input"
                             : "takes one TEXT; put it in quotes ('" + args.plain[1] + "' is one too many)");
        return 2;
    }
    long height = 0, x = 0, y = 0, degrees = 0;
    // Options left out go through the same check as the text "0". The limits also keep the later
    // casts from long to int lossless, since the largest value let through is 65535. The || stops
    // at the first option refused.
    if (!number_option("text", "--height", height_text, 4, 1000, height) ||
        !number_option("text", "--x", args.get("--x", "0"), 0, 65535, x) ||
        !number_option("text", "--y", args.get("--y", "0"), 0, 65535, y) ||
        !number_option("text", "--rotation", args.get("--rotation", "0"), 0, 270, degrees))
        return 2;
    // The range check above still lets 100 through, which rotation_index would turn into 1 and so
    // print at 90 degrees; only multiples of 90 get past this test.
    if (degrees % 90 != 0) {
        complain("text", "--rotation takes 0, 90, 180 or 270, not " + std::to_string(degrees));
        return 2;
    }
    // Each style is a flag of its own, so they combine freely; 0 is the plain face.
    const int style = (args.has("--bold") ? MOZE_STYLE_BOLD : 0) | (args.has("--italic") ? MOZE_STYLE_ITALIC : 0) |
                      (args.has("--underline") ? MOZE_STYLE_UNDERLINE : 0);
    std::string text;
    if (!text_argument(args.plain[0], text)) return 1;

    Printer *printer = nullptr;
    // The library's code is dropped here, as open_printer has already told the user why; any
    // failure to open becomes exit code 1.
    if (open_printer("text", setting, args.get("--model"), &printer) != 0) return 1;
    // Names the call whose result is in code. Each later call runs only while code is 0 and sets
    // step before it starts, so after the chain step names the call that failed. If the picture is
    // refused, for example, KVAD_Print is skipped, no label is asked for and the message says
    // KVAD_TextPicture.
    const char *step = "KVAD_ClearBuffer";
    int code = KVAD_ClearBuffer(printer);
    if (code == 0) {
        step = "KVAD_TextPicture";
        code = KVAD_TextPicture(printer, static_cast<int>(x), static_cast<int>(y), font, static_cast<int>(height),
                                rotation_index(degrees), style, text.c_str());
    }
    if (code == 0) {
        step = "KVAD_Print";
        code = KVAD_Print(printer, 1, 1);
    }
    // Reached whether or not a step failed, so the port and the printer are released once on
    // either path, before the message is written.
    PortClose(printer);
    PrinterDestroy(printer);
    if (code != 0) {
        print_failure((std::string("mozelabel text: ") + step).c_str(), code);
        return 1;
    }
    moze_platform::print_to(stdout, "text picture printed on %s\n", setting);
    return 0;
}

}  // namespace moze_cli
