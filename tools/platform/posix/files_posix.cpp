/*
 * Hands names to fopen and stat as they are; a symbolic link to a folder counts as a folder.
 */
#include "platform/files.h"

#include <sys/stat.h>

namespace moze_platform {

std::FILE *open_file(const std::string &name, const char *mode) { return std::fopen(name.c_str(), mode); }

bool is_folder(const std::string &name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace moze_platform
