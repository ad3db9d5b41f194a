/*
 * Returns fixed paths without checking that they exist; the hint is a command ending in the
 * package name given.
 */
#include "platform/font_paths.h"

namespace moze_platform {

// fonts-dejavu-core and fonts-wqy-microhei
std::string default_font_dir() { return "/usr/share/fonts/truetype/dejavu"; }
std::string default_fallback_font() { return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"; }
std::string missing_font_hint(const std::string &debian_package) { return "Debian: apt-get install " + debian_package; }

}  // namespace moze_platform
