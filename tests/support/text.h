// Test texts are written in UTF-8; the Windows build of the library speaks
// code page 936. native() gives the bytes the library under test uses.
#pragma once

#include <string>

namespace moze::test {

std::string native(const char *utf8);

}  // namespace moze::test
