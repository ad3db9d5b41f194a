/*
 * Finds the fonts folder from the place of the running program, beside it or one level up, using
 * one font file as the sign that the folder is there. The fallback font's path is built on the
 * folder chosen.
 */
#include "platform/font_paths.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace moze_platform {

namespace {

// By its UTF-16 name, so that a folder of any name works.
std::string program_dir() {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    // A result that fills the buffer is a path cut short, so the current folder stands in for it,
    // as it does on failure.
    if (n == 0 || n >= sizeof path / sizeof path[0]) return ".";
    std::string dir = from_wide(std::wstring(path, n));
    const size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? "." : dir.substr(0, slash);
}

bool has_file(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string default_font_dir() {
    const std::string beside = program_dir() + "\\fonts";
    const std::string above = program_dir() + "\\..\\fonts";
    // The folder above wins only if the font is missing beside the program and present above: a
    // program in sdk\x64 then uses sdk\x64\..\fonts. With the font in neither place the answer is
    // still the folder beside.
    return !has_file(beside + "\\DejaVuSansMono.ttf") && has_file(above + "\\DejaVuSansMono.ttf") ? above : beside;
}

std::string default_fallback_font() { return default_font_dir() + "\\wqy-microhei.ttc"; }

std::string missing_font_hint(const std::string &) {
    return "the SDK's fonts folder belongs beside mozelabel.exe or beside its x86 and x64 folders";
}

}  // namespace moze_platform
