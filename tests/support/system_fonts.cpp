/*
 * Puts the Z: drive before a font path on Windows builds.
 */
#include "support/system_fonts.h"

namespace moze::test {

std::string system_font(const char *path) {
#ifdef _WIN32
    return std::string("Z:") + path;
#else
    return path;
#endif
}

}  // namespace moze::test
