// PNG through libpng, one row at a time (interlaced files are decoded whole,
// since their rows come in seven passes). libpng reports errors by longjmp,
// so the functions that call it hold no object with a destructor.
//
// Opening reads the chunks before the pixel data alone, so the caller
// learns the size before any row buffer exists; the first row sets up the
// rest. A file too short to hold the rest of its picture's data, at the
// best ratio deflate can reach, is refused before the rows are allocated.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "image/decoders/decoders.h"

namespace moze::image {
namespace {

void png_error_jump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_quiet(png_structp, png_const_charp) {}

class PngDecoder : public PictureDecoder {
public:
    explicit PngDecoder(std::FILE *file) : file_(file) {}
    ~PngDecoder() override {
        if (png_) png_destroy_read_struct(&png_, &info_ptr_, nullptr);
    }

    int start();
    int read_row(unsigned char *row) override;

private:
    int begin_rows();
    bool update_info();
    bool read_one(unsigned char *dst);
    bool read_all();

    FilePtr file_;
    png_structp png_ = nullptr;
    png_infop info_ptr_ = nullptr;
    int channels_ = 0;  // 3 or 4 after the transforms; 0 for one-bit rows
    int passes_ = 1;
    bool started_ = false;
    std::int64_t data_left_ = 0;    // file bytes after the chunks read at opening
    std::int64_t stored_bits_ = 0;  // bits per pixel as stored
    std::size_t row_bytes_ = 0;
    std::int32_t next_row_ = 0;
    std::vector<unsigned char> raw_;    // one decoded row
    std::vector<unsigned char> whole_;  // interlaced: every row
};

int PngDecoder::start() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_jump, png_warning_quiet);
    if (!png_) return kPictureNoMemory;
    info_ptr_ = png_create_info_struct(png_);
    if (!info_ptr_) return kPictureNoMemory;
    if (setjmp(png_jmpbuf(png_))) return kPictureUnreadable;
    png_init_io(png_, file_.get());
    // The printer's limits are checked by the caller; libpng's own default
    // of a million pixels per side would refuse sizes it should report.
    png_set_user_limits(png_, 0x7FFFFFFF, 0x7FFFFFFF);
    // libpng allocates a chunk's buffer at the length its header declares,
    // before the bytes are read, and only warns when that is over its limit:
    // a few bytes claiming a 1 GB text chunk would get 1 GB. The ancillary
    // chunks other than transparency change nothing here, so they are
    // skipped unread; the limits bound what is left.
    static const png_byte kSkipped[] =
        "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kSkipped, 17);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_chunk_malloc_max(png_, 8000000);
    png_set_chunk_cache_max(png_, 1000);
    png_read_info(png_, info_ptr_);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png_, info_ptr_, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return kPictureUnreadable;
    info_.width = static_cast<std::int32_t>(w);
    info_.height = static_cast<std::int32_t>(h);
    const bool transparent = png_get_valid(png_, info_ptr_, PNG_INFO_tRNS) != 0;
    if (depth == 1 && !transparent && (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_PALETTE)) {
        info_.one_bit = true;
        info_.entry1_blue = 255;  // grey: entry 1 is white
        if (colour == PNG_COLOR_TYPE_PALETTE) {
            png_colorp palette = nullptr;
            int count = 0;
            png_get_PLTE(png_, info_ptr_, &palette, &count);
            info_.entry1_blue = count > 1 ? palette[1].blue : 0;
        }
    } else {
        png_set_expand(png_);
        png_set_strip_16(png_);
        png_set_gray_to_rgb(png_);
    }
    passes_ = png_set_interlace_handling(png_);
    stored_bits_ = static_cast<std::int64_t>(depth) * png_get_channels(png_, info_ptr_);
    const off_t here = ftello(file_.get());
    if (here >= 0 && fseeko(file_.get(), 0, SEEK_END) == 0) {
        data_left_ = static_cast<std::int64_t>(ftello(file_.get())) - here;
        if (fseeko(file_.get(), here, SEEK_SET) != 0) return kPictureUnreadable;
    }
    return 0;
}

bool PngDecoder::update_info() {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_update_info(png_, info_ptr_);
    return true;
}

int PngDecoder::begin_rows() {
    // Deflate gives at most 1032 bytes for one; each stored row is a filter
    // byte and its pixels (interlaced pictures store more, never less).
    constexpr std::int64_t kBestRatio = 1032;
    const std::int64_t row_data = 1 + (static_cast<std::int64_t>(info_.width) * stored_bits_ + 7) / 8;
    if (row_data * info_.height > data_left_ * kBestRatio + kBestRatio) return kPictureUnreadable;
    if (!update_info()) return kPictureUnreadable;
    row_bytes_ = png_get_rowbytes(png_, info_ptr_);
    channels_ = info_.one_bit ? 0 : png_get_channels(png_, info_ptr_);
    if (!info_.one_bit && channels_ != 3 && channels_ != 4) return kPictureUnreadable;
    started_ = true;
    return 0;
}

bool PngDecoder::read_one(unsigned char *dst) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_row(png_, dst, nullptr);
    return true;
}

bool PngDecoder::read_all() {
    if (setjmp(png_jmpbuf(png_))) return false;
    for (int pass = 0; pass < passes_; ++pass)
        for (std::int32_t y = 0; y < info_.height; ++y)
            png_read_row(png_, whole_.data() + static_cast<std::size_t>(y) * row_bytes_, nullptr);
    return true;
}

int PngDecoder::read_row(unsigned char *row) {
    if (next_row_ >= info_.height) return kPictureUnreadable;
    if (!started_) {
        const int status = begin_rows();
        if (status != 0) {
            next_row_ = info_.height;  // no further row after a failed start
            return status;
        }
    }
    const std::int32_t y = next_row_++;
    const unsigned char *src = nullptr;
    try {
        if (passes_ > 1) {
            if (whole_.empty()) {
                whole_.resize(row_bytes_ * static_cast<std::size_t>(info_.height));
                if (!read_all()) return kPictureUnreadable;
            }
            src = whole_.data() + static_cast<std::size_t>(y) * row_bytes_;
        } else {
            if (raw_.empty()) raw_.resize(row_bytes_);
            if (!read_one(raw_.data())) return kPictureUnreadable;
            src = raw_.data();
        }
    } catch (const std::bad_alloc &) {
        return kPictureNoMemory;
    }
    const std::int32_t w = info_.width;
    if (info_.one_bit) {
        std::memcpy(row, src, static_cast<std::size_t>((w + 7) / 8));
    } else if (channels_ == 3) {
        std::memcpy(row, src, static_cast<std::size_t>(w) * 3);
    } else {
        for (std::int32_t x = 0; x < w; ++x, src += 4, row += 3) {
            row[0] = flatten_over_white(src[0], src[3]);
            row[1] = flatten_over_white(src[1], src[3]);
            row[2] = flatten_over_white(src[2], src[3]);
        }
    }
    return 0;
}

}  // namespace

int open_png(std::FILE *file, std::unique_ptr<PictureDecoder> *out) {
    return open_decoder(file, &PngDecoder::start, out);
}

}  // namespace moze::image
