// A page as the label's BITMAP, converted to black and white by the SDK:
// a threshold at middle grey (bars and text stay sharp) or error diffusion
// (photographs keep their tones).
#pragma once

#include <string>

#include "mozelabel/mozelabel.h"
#include "printer/label_page.h"

namespace moze_pa {

enum class Conversion { threshold, diffusion };

// "threshold" or "diffusion"; false for anything else.
bool parse_conversion(const std::string &text, Conversion &conversion);
const char *conversion_name(Conversion conversion);

// Sends the BITMAP command of the page at (x, y), its grey pixels passed
// from memory.
int put_page_picture(Printer *handle, int x, int y, const GreyPage &page, Conversion conversion);

}  // namespace moze_pa
