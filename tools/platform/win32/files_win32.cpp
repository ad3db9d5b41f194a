/*
 * Opens files and tests for folders by UTF-16 names made from UTF-8 text, so names do not depend
 * on the ANSI code page.
 */
#include "platform/files.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace moze_platform {

std::FILE *open_file(const std::string &name, const char *mode) {
    return _wfopen(to_wide(name).c_str(), to_wide(mode).c_str());
}

bool is_folder(const std::string &name) {
    const DWORD attributes = GetFileAttributesW(to_wide(name).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it is ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace moze_platform
