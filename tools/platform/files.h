// Files and folders named in the tool's text (platform/text.h), per OS:
// Windows opens them by their UTF-16 names.
#pragma once

#include <cstdio>
#include <string>

namespace moze_platform {

// std::fopen by the tool's name for the file; errno tells why on failure.
std::FILE *open_file(const std::string &name, const char *mode);

// Whether name is a folder that exists.
bool is_folder(const std::string &name);

}  // namespace moze_platform
