// Picture files decoded by the platform's decoder, read from the top row
// down. Windows uses GDI+; Linux uses libpng, libjpeg and a BMP reader of
// our own. The rest of the library sees only this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace moze::os {

// Status of a file that opened but is not a picture the decoder can read
// (also the status when the platform gives no code of its own).
constexpr int kPictureUnreadable = -21;
constexpr int kPictureNoMemory = -9;

struct PictureInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // One bit per pixel with a colour table: rows are handed out as stored.
    bool one_bit = false;
    // Blue component of colour-table entry 1 (one-bit pictures only).
    std::uint8_t entry1_blue = 0;
};

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    const PictureInfo &info() const { return info_; }

    // Hands out the next row, top row first, height rows in all.
    // One-bit pictures: (width + 7) / 8 bytes, leftmost pixel in the most
    // significant bit, the bits past the width unspecified. Others: width
    // R, G, B triplets, with any alpha already flattened over white.
    // 0, kPictureUnreadable for damaged data, kPictureNoMemory.
    virtual int read_row(unsigned char *row) = 0;

protected:
    PictureInfo info_;
};

// Opens a picture and reads its header (the size and kind). 0; the
// platform's positive error code when the file cannot be opened;
// kPictureUnreadable when it is not a picture the decoder understands;
// kPictureNoMemory. The decoder reads the file it opened and nothing else,
// so the size it reports is the size its rows have.
int open_picture(const char *path, std::unique_ptr<PictureDecoder> *out);

#ifdef _WIN32
// The same by a UTF-16 name, which reaches the system as it is (the 8-bit
// name above is read in the ANSI code page first).
int open_picture(const wchar_t *path, std::unique_ptr<PictureDecoder> *out);
#endif

// The same for the bytes of a picture file in memory (size > 0), which must
// stay as they are while the decoder lives. 0; kPictureUnreadable;
// kPictureNoMemory.
int open_picture_data(const unsigned char *data, std::size_t size, std::unique_ptr<PictureDecoder> *out);

// Alpha flattened over white: a transparent pixel is white, an opaque one
// keeps its colour; rounded to nearest. Both platforms use this one formula.
inline std::uint8_t flatten_over_white(unsigned colour, unsigned alpha) {
    return static_cast<std::uint8_t>((colour * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace moze::os
