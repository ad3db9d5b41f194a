// A BMP reader for the variants in common use: 1, 4, 8, 16, 24 and 32 bits
// per pixel, bottom-up and top-down, uncompressed, bit fields, RLE8 and RLE4.
// Every size and offset is checked against the file's length before it is
// used, so a damaged or cut-off file is refused instead of being read past
// its end.
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "image/decoders/decoders.h"

namespace moze::image {
namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
// RLE data is held whole (it is at most the file); beyond this it is refused.
constexpr std::int64_t kMaxRleData = std::int64_t{1} << 28;

std::uint32_t le16(const unsigned char *p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour field of a 16- or 32-bit pixel.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False for a mask whose bits are not contiguous.
    bool set(std::uint32_t m) {
        mask = m;
        shift = bits = 0;
        if (m == 0) return true;
        while (!(m & 1u)) {
            m >>= 1;
            ++shift;
        }
        while (m & 1u) {
            m >>= 1;
            ++bits;
        }
        return m == 0;
    }

    // The field scaled to 8 bits: wider fields keep their top 8 bits,
    // narrower ones repeat their bits (5 bits v give v << 3 | v >> 2).
    std::uint8_t expand(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
        std::uint32_t out = 0;
        int filled = 0;
        while (filled < 8) {
            out = (out << bits) | v;
            filled += bits;
        }
        return static_cast<std::uint8_t>(out >> (filled - 8));
    }
};

bool read_at(std::FILE *file, std::int64_t offset, void *dst, std::size_t n) {
    if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, file) == n;
}

class BmpDecoder : public PictureDecoder {
public:
    explicit BmpDecoder(std::FILE *file) : file_(file) {}

    int parse();
    int read_row(unsigned char *row) override;

private:
    int index_rle();
    void expand_rle_row(std::int64_t r, unsigned char *indices) const;
    void convert(const unsigned char *src, unsigned char *row) const;

    FilePtr file_;
    std::int64_t file_size_ = 0;
    std::int64_t data_offset_ = 0;
    std::int64_t data_size_ = 0;  // RLE: bytes of compressed data
    std::int64_t stride_ = 0;
    int bpp_ = 0;
    std::uint32_t compression_ = kRgb;
    bool top_down_ = false;
    Field red_, green_, blue_;
    unsigned char palette_[256][3] = {};  // R, G, B; missing entries black
    std::int32_t next_row_ = 0;
    std::vector<unsigned char> raw_;  // one stored row
    // RLE: the compressed data, and where each row's codes begin (rows
    // counted from the bottom, as stored): a few bytes per row instead of a
    // byte per pixel, since a tiny file can describe a huge picture.
    struct RowStart {
        std::size_t at = 0;  // offset in rle_
        std::int64_t x = 0;  // the column its first code fills
        bool any = false;    // false: the row holds only index 0
    };
    std::vector<unsigned char> rle_;
    std::vector<RowStart> rows_;
    std::vector<unsigned char> indices_;  // RLE: one row's indices
};

int BmpDecoder::parse() {
    std::FILE *f = file_.get();
    if (fseeko(f, 0, SEEK_END) != 0) return kPictureUnreadable;
    file_size_ = ftello(f);
    unsigned char head[14 + 124] = {};
    if (file_size_ < 14 + 12 || !read_at(f, 0, head, 18)) return kPictureUnreadable;
    if (head[0] != 'B' || head[1] != 'M') return kPictureUnreadable;
    data_offset_ = le32(head + 10);
    const std::uint32_t header_size = le32(head + 14);
    if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 108 &&
        header_size != 124)
        return kPictureUnreadable;
    if (14 + static_cast<std::int64_t>(header_size) > file_size_ || !read_at(f, 14, head + 14, header_size))
        return kPictureUnreadable;
    const unsigned char *h = head + 14;

    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, colours_used = 0;
    std::int64_t palette_offset = 14 + header_size;
    int entry_size = 4;
    if (header_size == 12) {
        width = le16(h + 4);
        height = le16(h + 6);
        planes = le16(h + 8);
        bpp_ = static_cast<int>(le16(h + 10));
        entry_size = 3;
        if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8 && bpp_ != 24) return kPictureUnreadable;
    } else {
        width = static_cast<std::int32_t>(le32(h + 4));
        height = static_cast<std::int32_t>(le32(h + 8));
        planes = le16(h + 12);
        bpp_ = static_cast<int>(le16(h + 14));
        compression_ = le32(h + 16);
        data_size_ = le32(h + 20);
        colours_used = le32(h + 32);
    }
    if (planes != 1 || width <= 0 || height == 0) return kPictureUnreadable;
    if (height < 0) {
        top_down_ = true;
        height = -height;
    }
    if (height > std::numeric_limits<std::int32_t>::max()) return kPictureUnreadable;

    switch (compression_) {
        case kRgb:
            if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8 && bpp_ != 16 && bpp_ != 24 && bpp_ != 32)
                return kPictureUnreadable;
            break;
        case kRle8:
        case kRle4:
            if (bpp_ != (compression_ == kRle8 ? 8 : 4) || top_down_) return kPictureUnreadable;
            break;
        case kBitFields:
            if (bpp_ != 16 && bpp_ != 32) return kPictureUnreadable;
            break;
        default: return kPictureUnreadable;
    }

    if (bpp_ == 16 || bpp_ == 32) {
        std::uint32_t masks[3];
        if (compression_ == kBitFields) {
            unsigned char m[12];
            if (header_size >= 52) {
                std::memcpy(m, h + 40, sizeof m);
            } else {
                if (!read_at(f, palette_offset, m, sizeof m)) return kPictureUnreadable;
                palette_offset += sizeof m;
            }
            masks[0] = le32(m);
            masks[1] = le32(m + 4);
            masks[2] = le32(m + 8);
        } else if (bpp_ == 16) {
            masks[0] = 0x7C00;
            masks[1] = 0x03E0;
            masks[2] = 0x001F;
        } else {
            masks[0] = 0xFF0000;
            masks[1] = 0x00FF00;
            masks[2] = 0x0000FF;
        }
        if (bpp_ == 16 && ((masks[0] | masks[1] | masks[2]) >> 16) != 0) return kPictureUnreadable;
        if (!red_.set(masks[0]) || !green_.set(masks[1]) || !blue_.set(masks[2])) return kPictureUnreadable;
    }

    if (bpp_ <= 8) {
        const std::uint32_t room = 1u << bpp_;
        const std::uint32_t count = (colours_used == 0 || colours_used > room) ? room : colours_used;
        std::vector<unsigned char> table(static_cast<std::size_t>(count) * entry_size);
        if (palette_offset + static_cast<std::int64_t>(table.size()) > file_size_ ||
            !read_at(f, palette_offset, table.data(), table.size()))
            return kPictureUnreadable;
        for (std::uint32_t i = 0; i < count; ++i) {
            const unsigned char *e = table.data() + static_cast<std::size_t>(i) * entry_size;
            palette_[i][0] = e[2];
            palette_[i][1] = e[1];
            palette_[i][2] = e[0];
        }
    }

    if (data_offset_ >= file_size_) return kPictureUnreadable;
    stride_ = (width * bpp_ + 31) / 32 * 4;
    const std::int64_t available = file_size_ - data_offset_;
    if (compression_ == kRle8 || compression_ == kRle4) {
        if (data_size_ == 0 || data_size_ > available) data_size_ = available;
    } else if (stride_ > available / height) {
        return kPictureUnreadable;  // cut off, or a size no file this long can hold
    }

    info_.width = static_cast<std::int32_t>(width);
    info_.height = static_cast<std::int32_t>(height);
    info_.one_bit = bpp_ == 1;
    info_.entry1_blue = palette_[1][2];
    return 0;
}

// Walks the codes once, noting where each row begins; the data must end
// with its end-of-picture mark (or reach past the top row).
int BmpDecoder::index_rle() {
    const std::int64_t w = info_.width, h = info_.height;
    if (data_size_ > kMaxRleData) return kPictureNoMemory;
    // Encoders end every row with a code of its own; data shorter than that
    // is not a picture this tall but a few bytes claiming to be one, whose
    // conversion would take seconds.
    if (data_size_ < 2 * h) return kPictureUnreadable;
    try {
        rle_.resize(static_cast<std::size_t>(data_size_));
        rows_.assign(static_cast<std::size_t>(h), RowStart{});
        indices_.assign(static_cast<std::size_t>(w), 0);
    } catch (const std::bad_alloc &) {
        return kPictureNoMemory;
    }
    if (!read_at(file_.get(), data_offset_, rle_.data(), rle_.size())) return kPictureUnreadable;

    const bool rle8 = compression_ == kRle8;
    const std::size_t n = rle_.size();
    const unsigned char *d = rle_.data();
    std::int64_t x = 0, r = 0;  // r counts rows from the bottom
    std::size_t p = 0;
    auto begin_row = [&]() {
        if (r < h) rows_[static_cast<std::size_t>(r)] = RowStart{p, x, true};
    };
    begin_row();
    for (;;) {
        if (r >= h) return 0;                      // anything after the top row has nowhere to go
        if (n - p < 2) return kPictureUnreadable;  // no end-of-picture mark
        const unsigned count = d[p], value = d[p + 1];
        p += 2;
        if (count > 0) {
            x += count;
        } else if (value == 0) {
            x = 0;
            ++r;
            begin_row();
        } else if (value == 1) {
            return 0;
        } else if (value == 2) {
            if (n - p < 2) return kPictureUnreadable;
            x += d[p];
            const unsigned up = d[p + 1];
            p += 2;
            if (up > 0) {
                r += up;
                begin_row();
            }
        } else {
            const std::size_t bytes = rle8 ? value : (value + 1) / 2;
            if (n - p < bytes) return kPictureUnreadable;
            x += value;
            p += bytes;
            if ((bytes & 1) && p < n) ++p;  // runs are padded to a 16-bit boundary
        }
    }
}

// The indices of row r (from the bottom), from its codes up to the end of
// the row; index_rle has checked every code on the way.
void BmpDecoder::expand_rle_row(std::int64_t r, unsigned char *out) const {
    const std::int64_t w = info_.width;
    std::memset(out, 0, static_cast<std::size_t>(w));
    const RowStart &start = rows_[static_cast<std::size_t>(r)];
    if (!start.any) return;
    const bool rle8 = compression_ == kRle8;
    const std::size_t n = rle_.size();
    const unsigned char *d = rle_.data();
    std::int64_t x = start.x;
    std::size_t p = start.at;
    auto put = [&](std::int64_t px, unsigned index) {
        if (px < w) out[px] = static_cast<unsigned char>(index);
    };
    while (n - p >= 2 && x < w) {
        const unsigned count = d[p], value = d[p + 1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i) put(x + i, rle8 ? value : ((i & 1) ? (value & 15) : (value >> 4)));
            x += count;
        } else if (value <= 1) {
            return;  // end of the row or of the picture
        } else if (value == 2) {
            if (n - p < 2 || d[p + 1] > 0) return;  // a move to a later row
            x += d[p];
            p += 2;
        } else {
            const std::size_t bytes = rle8 ? value : (value + 1) / 2;
            if (n - p < bytes) return;
            for (unsigned i = 0; i < value; ++i)
                put(x + i, rle8 ? d[p + i] : ((i & 1) ? (d[p + i / 2] & 15) : (d[p + i / 2] >> 4)));
            x += value;
            p += bytes;
            if ((bytes & 1) && p < n) ++p;
        }
    }
}

void BmpDecoder::convert(const unsigned char *src, unsigned char *row) const {
    const std::int32_t w = info_.width;
    auto index = [&](std::int32_t x) -> unsigned {
        switch (bpp_) {
            case 4: return (x & 1) ? (src[x / 2] & 15) : (src[x / 2] >> 4);
            case 8: return src[x];
            default: return (src[x / 8] >> (7 - (x & 7))) & 1;
        }
    };
    switch (bpp_) {
        case 24:
            for (std::int32_t x = 0; x < w; ++x, src += 3, row += 3) {
                row[0] = src[2];
                row[1] = src[1];
                row[2] = src[0];
            }
            break;
        case 16:
        case 32:
            for (std::int32_t x = 0; x < w; ++x, row += 3) {
                const std::uint32_t px = bpp_ == 16 ? le16(src + 2 * x) : le32(src + 4 * static_cast<std::size_t>(x));
                row[0] = red_.expand(px);
                row[1] = green_.expand(px);
                row[2] = blue_.expand(px);
            }
            break;
        default:
            for (std::int32_t x = 0; x < w; ++x, row += 3) std::memcpy(row, palette_[index(x)], 3);
            break;
    }
}

int BmpDecoder::read_row(unsigned char *row) {
    if (next_row_ >= info_.height) return kPictureUnreadable;
    const std::int32_t y = next_row_++;
    if (compression_ == kRle8 || compression_ == kRle4) {
        if (rows_.empty()) {
            const int status = index_rle();
            if (status != 0) {
                next_row_ = info_.height;  // no further row after damage
                return status;
            }
        }
        expand_rle_row(info_.height - 1 - y, indices_.data());
        const unsigned char *src = indices_.data();
        for (std::int32_t x = 0; x < info_.width; ++x, row += 3) std::memcpy(row, palette_[src[x]], 3);
        return 0;
    }
    if (raw_.empty()) {
        try {
            raw_.resize(static_cast<std::size_t>(stride_));
        } catch (const std::bad_alloc &) {
            return kPictureNoMemory;
        }
    }
    const std::int64_t stored = top_down_ ? y : info_.height - 1 - y;
    if (!read_at(file_.get(), data_offset_ + stored * stride_, raw_.data(), raw_.size())) return kPictureUnreadable;
    if (bpp_ == 1) std::memcpy(row, raw_.data(), static_cast<std::size_t>((info_.width + 7) / 8));
    else convert(raw_.data(), row);
    return 0;
}

}  // namespace

int open_bmp(std::FILE *file, std::unique_ptr<PictureDecoder> *out) {
    return open_decoder(file, &BmpDecoder::parse, out);
}

}  // namespace moze::image
