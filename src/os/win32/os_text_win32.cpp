// One line of text on Windows: Uniscribe lays the line out (shapes it, puts
// it in display order) over GDI, which draws it antialiased into a DIB
// section. A font is a family the system has, or a font file added for the
// call alone. Either way the face GDI selects must call itself by that name
// in its own name table, so a family GDI would silently replace by another
// is not found. Every GDI object is released before the call returns: the
// library lives in long-running applications.
#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mozelabel/moze_constants.h"
#include "os/font_tables.h"
#include "os/invisible_chars.h"
#include "os/os_image.h"
#include "os/os_text.h"
#include "os/utf8.h"

namespace moze::os {
namespace {

namespace ft = font_tables;

// Wider than any label a printer takes, turned or not; it bounds a line's
// coverage (width x height bytes) before any of it is made.
constexpr int kMaxLineWidth = 32767;
// The line is drawn through a DIB section this many dots wide at a time, so
// a long line never needs a 32-bit bitmap of its whole width.
constexpr int kTileWidth = 1024;

bool widen(std::string_view text, UINT code_page, DWORD flags, std::wstring *out) {
    out->clear();
    if (text.empty()) return true;
    if (text.size() > 0x7FFFFFFF) return false;
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
    if (length <= 0) return false;
    out->resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(code_page, flags, text.data(), size, out->data(), length) == length;
}

// A family name or path is UTF-8 as the text is; one that is not (a path
// from an ANSI program) is read in the ANSI code page, as the library's
// other paths are.
bool widen_name(std::string_view name, std::wstring *out) {
    return widen(name, CP_UTF8, MB_ERR_INVALID_CHARS, out) || widen(name, CP_ACP, 0, out);
}

bool same_name(const std::wstring &a, const std::u16string &b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), reinterpret_cast<const wchar_t *>(b.data()),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct MemoryDc {
    HDC handle = CreateCompatibleDC(nullptr);
    ~MemoryDc() {
        if (handle) DeleteDC(handle);
    }
};

// An object of ours selected into a DC; the DC's own object is put back
// and ours deleted at the end.
class Selected {
public:
    Selected(HDC dc, HGDIOBJ object) : dc_(dc), object_(object) {
        if (object_) previous_ = SelectObject(dc_, object_);
    }
    ~Selected() {
        if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
        if (object_) DeleteObject(object_);
    }
    Selected(const Selected &) = delete;
    Selected &operator=(const Selected &) = delete;
    bool ok() const { return object_ && previous_ && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ previous_ = nullptr;
};

// A font file, read in the few ranges its tables need however large the
// collection is.
class FontFile {
public:
    explicit FontFile(const std::wstring &path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~FontFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FontFile(const FontFile &) = delete;
    FontFile &operator=(const FontFile &) = delete;

    // Exactly length bytes from offset, or false.
    bool read(std::uint64_t offset, std::size_t length, std::vector<std::uint8_t> *out) const {
        if (handle_ == INVALID_HANDLE_VALUE || length > kMaxTableRead) return false;
        out->resize(length);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        return length == 0 || (ReadFile(handle_, out->data(), static_cast<DWORD>(length), &got, &at) && got == length);
    }

private:
    // More than any name table or table directory holds.
    static constexpr std::size_t kMaxTableRead = 16u << 20;
    HANDLE handle_;
};

// The family GDI knows a font file's first face by.
bool file_family(const std::wstring &path, std::wstring *family) {
    const FontFile file(path);
    std::vector<std::uint8_t> head, directory, table;
    if (!file.read(0, 16, &head) && !file.read(0, 12, &head)) return false;
    const std::size_t face = ft::first_face_offset({head.data(), head.size()});
    if (!file.read(face, 12, &directory)) return false;
    const std::size_t entries = ft::Bytes{directory.data(), directory.size()}.u16(4);
    if (!file.read(face, 12 + 16 * entries, &directory)) return false;
    const ft::TableRecord name = ft::find_table({directory.data(), directory.size()}, 0, ft::tag("name"));
    if (name.length == 0 || !file.read(name.offset, name.length, &table)) return false;
    const std::vector<std::u16string> found = ft::names({table.data(), table.size()}, ft::kFamilyName);
    if (found.empty()) return false;
    family->assign(found.front().begin(), found.front().end());
    return true;
}

// A font file added for one line, private to the process, and removed
// when the line is drawn.
class PrivateFont {
public:
    PrivateFont() = default;
    PrivateFont(const PrivateFont &) = delete;
    PrivateFont &operator=(const PrivateFont &) = delete;
    ~PrivateFont() {
        if (!path_.empty()) RemoveFontResourceExW(path_.c_str(), FR_PRIVATE, nullptr);
    }
    bool add(const std::wstring &path) {
        if (AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) <= 0) return false;
        path_ = path;
        return true;
    }

private:
    std::wstring path_;
};

bool full_file_path(const std::wstring &name, std::wstring *path) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const DWORD length = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (length == 0) return false;
    path->resize(length);
    const DWORD written = GetFullPathNameW(name.c_str(), length, path->data(), nullptr);
    if (written == 0 || written >= length) return false;
    path->resize(written);
    return true;
}

// GDI names a table by its tag's bytes in file order.
constexpr DWORD gdi_table(std::uint32_t tag) {
    return (tag >> 24) | ((tag >> 8) & 0xFF00u) | ((tag << 8) & 0xFF0000u) | (tag << 24);
}

bool selected_table(HDC dc, std::uint32_t tag, std::vector<std::uint8_t> *table) {
    const DWORD size = GetFontData(dc, gdi_table(tag), 0, nullptr, 0);
    if (size == GDI_ERROR || size == 0) return false;
    table->resize(size);
    return GetFontData(dc, gdi_table(tag), 0, table->data(), size) == size;
}

// Whether the selected face calls itself family: GDI answers any name with
// some font, and only the face's own names tell which. Raster fonts have no
// tables and are not found: only outlines scale to any height.
bool selected_face_is(HDC dc, const std::wstring &family) {
    std::vector<std::uint8_t> table;
    if (!selected_table(dc, ft::tag("name"), &table)) return false;
    const ft::Bytes bytes{table.data(), table.size()};
    for (std::uint16_t id : {ft::kFamilyName, ft::kTypographicFamilyName, ft::kFullName})
        for (const std::u16string &name : ft::names(bytes, id))
            if (same_name(family, name)) return true;
    return false;
}

// A font file's family is asked for with a precision of its own: GDI may
// keep the font it mapped a name to before the file was added (Wine does),
// and that mapping must not stand in for the file.
HFONT create_font(const std::wstring &family, bool from_file, int height, int style) {
    LOGFONTW logfont{};
    // A positive height is the cell's (ascent and descent): the line height.
    logfont.lfHeight = height;
    logfont.lfWeight = (style & MOZE_STYLE_BOLD) ? FW_BOLD : FW_NORMAL;
    logfont.lfItalic = (style & MOZE_STYLE_ITALIC) ? TRUE : FALSE;
    logfont.lfUnderline = (style & MOZE_STYLE_UNDERLINE) ? TRUE : FALSE;
    logfont.lfCharSet = DEFAULT_CHARSET;
    logfont.lfOutPrecision = from_file ? OUT_TT_PRECIS : OUT_OUTLINE_PRECIS;
    logfont.lfQuality = ANTIALIASED_QUALITY;
    family.copy(logfont.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&logfont);
}

// Whether the selected face itself (no fallback font) has a glyph for one of
// the line's characters, or the line needs none. GDI answers for the Basic
// Multilingual Plane; past it the face's character map does.
bool has_a_glyph(HDC dc, std::string_view utf8) {
    std::wstring plane0;
    bool needs_one = false, cmap_read = false;
    std::vector<std::uint8_t> cmap;
    for (std::string_view rest = utf8; !rest.empty();) {
        const CodePoint c = next_code_point(rest);
        if (c.length == 0) return false;
        rest.remove_prefix(c.length);
        if (draws_nothing(c.value)) continue;
        needs_one = true;
        if (c.value < 0x10000) {
            plane0.push_back(static_cast<wchar_t>(c.value));
        } else {
            if (!cmap_read && !selected_table(dc, ft::tag("cmap"), &cmap)) cmap.clear();
            cmap_read = true;
            if (ft::maps_code_point({cmap.data(), cmap.size()}, c.value)) return true;
        }
    }
    if (!needs_one) return true;
    if (plane0.empty()) return false;
    std::vector<WORD> glyphs(plane0.size());
    if (GetGlyphIndicesW(dc, plane0.data(), static_cast<int>(plane0.size()), glyphs.data(),
                         GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return false;
    return std::any_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g != 0xFFFF; });
}

// A line takes the direction of its first strongly directed character, as
// a paragraph does: Arabic or Hebrew first reads right to left.
bool starts_right_to_left(const std::wstring &text) {
    std::vector<WORD> types(text.size());
    if (!GetStringTypeW(CT_CTYPE2, text.data(), static_cast<int>(text.size()), types.data())) return false;
    for (WORD type : types) {
        if (type == C2_LEFTTORIGHT) return false;
        if (type == C2_RIGHTTOLEFT) return true;
    }
    return false;
}

struct Analysis {
    SCRIPT_STRING_ANALYSIS handle = nullptr;
    ~Analysis() {
        if (handle) ScriptStringFree(&handle);
    }
};

// Columns [left, right) of a canvas that hold ink.
void inked_columns(const std::vector<std::uint8_t> &canvas, int width, int height, int *left, int *right) {
    *left = width, *right = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = canvas.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            if (row[x]) *left = std::min(*left, x), *right = std::max(*right, x + 1);
    }
}

// Lays the line out in the selected font and draws it. The canvas has room
// of a line height on either side for ink that reaches past the advance (a
// slant, a mark, a negative side bearing); the line keeps its advance and
// that ink, and nothing else.
int lay_out(HDC dc, const std::wstring &text, int height, TextLine *out) {
    TEXTMETRICW metrics;
    if (!GetTextMetricsW(dc, &metrics)) return MOZE_ERR_FONT_NOT_FOUND;
    // Room for the glyphs must stay countable; such a line is far wider
    // than any label anyway.
    if (text.size() > 0x3FFFFFF0u) return MOZE_ERR_IMAGE_SIZE;
    const int length = static_cast<int>(text.size());
    Analysis analysis;
    // The paragraph's level in the state and the flag alike: Wine reads
    // only the state.
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    DWORD flags = SSA_GLYPHS;
    if (starts_right_to_left(text)) state.uBidiLevel = 1, flags |= SSA_RTL;
    const HRESULT analysed = ScriptStringAnalyse(dc, text.data(), length, length + length / 2 + 16, -1, flags, 0,
                                                 &control, &state, nullptr, nullptr, nullptr, &analysis.handle);
    if (analysed == E_OUTOFMEMORY) return kPictureNoMemory;
    // The face cannot carry the line's script at all.
    if (FAILED(analysed)) return MOZE_ERR_NO_GLYPH;
    const SIZE *extent = ScriptString_pSize(analysis.handle);
    if (!extent) return kPictureNoMemory;
    if (extent->cx > kMaxLineWidth) return MOZE_ERR_IMAGE_SIZE;
    const int advance = static_cast<int>(extent->cx), margin = height;
    const int canvas_width = advance + 2 * margin;
    std::vector<std::uint8_t> canvas(static_cast<std::size_t>(canvas_width) * static_cast<std::size_t>(height), 0);

    const int tile_width = std::min(kTileWidth, canvas_width);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = tile_width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    const Selected tile(dc, CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!tile.ok() || !bits) return kPictureNoMemory;
    // White ink on black: a pixel's brightness is its coverage.
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const int top = (height - static_cast<int>(metrics.tmHeight)) / 2;
    const std::size_t tile_bytes = static_cast<std::size_t>(tile_width) * static_cast<std::size_t>(height) * 4;
    for (int x0 = 0; x0 < canvas_width; x0 += tile_width) {
        std::memset(bits, 0, tile_bytes);
        if (FAILED(ScriptStringOut(analysis.handle, margin - x0, top, 0, nullptr, 0, 0, FALSE)))
            return kPictureNoMemory;
        GdiFlush();
        const int columns = std::min(tile_width, canvas_width - x0);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t *pixel =
                static_cast<const std::uint8_t *>(bits) + static_cast<std::size_t>(y) * tile_width * 4;
            std::uint8_t *row = canvas.data() + static_cast<std::size_t>(y) * canvas_width + x0;
            for (int x = 0; x < columns; ++x, pixel += 4) row[x] = std::max({pixel[0], pixel[1], pixel[2]});
        }
    }

    int left, right;
    inked_columns(canvas, canvas_width, height, &left, &right);
    left = std::min(left, margin);
    right = std::max(right, margin + advance);
    if (right - left > kMaxLineWidth) return MOZE_ERR_IMAGE_SIZE;
    out->width = right - left;
    // Each row moves left into the rows before it, so the canvas becomes
    // the line in place.
    for (int y = 0; y < height; ++y)
        std::memmove(canvas.data() + static_cast<std::size_t>(y) * out->width,
                     canvas.data() + static_cast<std::size_t>(y) * canvas_width + left, out->width);
    canvas.resize(static_cast<std::size_t>(out->width) * static_cast<std::size_t>(height));
    out->ink = std::move(canvas);
    return 0;
}

// Whether the system has the family as it is, without any file of ours.
bool installed(HDC dc, const std::wstring &family, int height, int style) {
    const Selected selected(dc, create_font(family, false, height, style));
    return selected.ok() && selected_face_is(dc, family);
}

// The family to select: the name itself, or the family of the font file it
// names. A file whose family the system has is drawn in that family; any
// other is added for as long as added lives. Adding an installed font's
// file and removing it again can take the installed face away with it
// (Wine does, in other processes too).
int find_family(HDC dc, const std::wstring &font, int height, int style, PrivateFont *added, std::wstring *family,
                bool *from_file) {
    std::wstring path;
    *from_file = full_file_path(font, &path);
    if (!*from_file) {
        *family = font;
        return 0;
    }
    if (!file_family(path, family) || family->size() >= LF_FACESIZE) return MOZE_ERR_FONT_NOT_FOUND;
    if (installed(dc, *family, height, style)) {
        *from_file = false;
        return 0;
    }
    return added->add(path) ? 0 : MOZE_ERR_FONT_NOT_FOUND;
}

// Lines are drawn one at a time. Wine's Uniscribe shares its caches of a
// font between threads without a lock (two threads shaping in one font
// corrupt its heap), and a font file added for one line is then never
// removed under another that draws with it.
SRWLOCK g_one_line_at_a_time = SRWLOCK_INIT;

int draw(const char *font, int height, int style, std::string_view utf8, TextLine *out) {
    std::wstring name, text;
    if (!widen_name(font, &name) || name.empty()) return MOZE_ERR_FONT_NOT_FOUND;
    if (!widen(utf8, CP_UTF8, MB_ERR_INVALID_CHARS, &text)) return MOZE_ERR_NO_GLYPH;
    const MemoryDc dc;
    if (!dc.handle) return kPictureNoMemory;
    PrivateFont added;
    std::wstring family;
    bool from_file;
    const int rc = find_family(dc.handle, name, height, style, &added, &family, &from_file);
    if (rc != 0) return rc;
    if (family.size() >= LF_FACESIZE) return MOZE_ERR_FONT_NOT_FOUND;
    const Selected selected(dc.handle, create_font(family, from_file, height, style));
    if (!selected.ok()) return kPictureNoMemory;
    if (!selected_face_is(dc.handle, family)) return MOZE_ERR_FONT_NOT_FOUND;
    if (!has_a_glyph(dc.handle, utf8)) return MOZE_ERR_NO_GLYPH;
    if (text.empty()) return 0;
    return lay_out(dc.handle, text, height, out);
}

}  // namespace

int draw_text_line(const char *font, int height, int style, std::string_view utf8, TextLine *out) {
    *out = TextLine{};
    out->height = height;
    if (!font) return MOZE_ERR_FONT_NOT_FOUND;
    // Heights are checked above this layer; a line of no rows is no line.
    if (height <= 0) return MOZE_ERR_PARAMETER;
    int rc;
    AcquireSRWLockExclusive(&g_one_line_at_a_time);
    try {
        rc = draw(font, height, style, utf8, out);
    } catch (const std::bad_alloc &) {
        rc = kPictureNoMemory;
    }
    ReleaseSRWLockExclusive(&g_one_line_at_a_time);
    if (rc != 0) {
        out->width = 0;
        out->ink.clear();
    }
    return rc;
}

}  // namespace moze::os
