// Labels whose lines name the thread and the label they belong to, for
// tests in which several threads print on one printer handle.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"

namespace moze::test {

// A text, a barcode and PRINT: three calls, each one line. 0 or the first
// failing call's code.
inline int print_tagged_label(Printer *printer, int thread, int label) {
    const std::string tag = "T" + std::to_string(thread) + "L" + std::to_string(label);
    int rc = KVAD_Text(printer, 10, 10, 1, 0, 1, 1, tag.c_str());
    if (rc == 0) rc = KVAD_BarCode(printer, 10, 40, 0, 40, 0, 0, 2, 2, tag.c_str());
    if (rc == 0) rc = KVAD_Print(printer, 1, 1);
    return rc;
}

// The lines of a byte stream (each ended by CR LF), sorted; a last piece
// without its CR LF is kept as it is, so that a cut line shows.
inline std::vector<std::string> sorted_lines(const std::string &bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace moze::test
