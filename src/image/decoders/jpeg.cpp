// JPEG through libjpeg, one scanline at a time, always as RGB. libjpeg
// reports errors by longjmp; the functions that call it hold no object with
// a destructor. A warning (for instance data ending before the picture does,
// which libjpeg would fill with grey) counts as damage.
//
// Opening reads the header alone, so the caller learns the size before any
// pixel memory exists; decompression starts with the first row. A
// progressive file is decoded whole at that point, and a few hundred bytes
// of one can describe a huge picture: libjpeg's memory is capped (40 MB,
// and more for a file long enough to carry a picture that needs it), and so
// is the number of scans.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "image/decoders/decoders.h"

namespace moze::image {
namespace {

constexpr long kBaseMemory = 40L << 20;
constexpr long kMemoryPerFileByte = 1024;
constexpr long kMaxMemory = 1L << 30;
constexpr int kMaxScans = 64;

struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned;
    bool too_big;  // out of the capped memory, or too many scans
};

void jpeg_error_jump(j_common_ptr info) {
    ErrorJump *error = reinterpret_cast<ErrorJump *>(info->err);
    // With no backing store, libjpeg asks for one when the cap is reached.
    if (info->err->msg_code == JERR_OUT_OF_MEMORY || info->err->msg_code == JERR_NO_BACKING_STORE)
        error->too_big = true;
    std::longjmp(error->jump, 1);
}

void jpeg_scan_limit(j_common_ptr info) {
    if (!info->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        reinterpret_cast<ErrorJump *>(info->err)->too_big = true;
        std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->jump, 1);
    }
}
void jpeg_message(j_common_ptr info, int level) {
    if (level < 0) reinterpret_cast<ErrorJump *>(info->err)->warned = true;
}

class JpegDecoder : public PictureDecoder {
public:
    explicit JpegDecoder(std::FILE *file) : file_(file) {}
    ~JpegDecoder() override {
        if (created_) jpeg_destroy_decompress(&jpeg_);
    }

    int start();
    int read_row(unsigned char *row) override;

private:
    int begin_decompress();
    int failure() const { return error_.too_big ? kPictureNoMemory : kPictureUnreadable; }

    FilePtr file_;
    jpeg_decompress_struct jpeg_{};
    ErrorJump error_{};
    jpeg_progress_mgr progress_{};
    bool created_ = false;
    bool started_ = false;
    std::int32_t next_row_ = 0;
};

int JpegDecoder::start() {
    jpeg_.err = jpeg_std_error(&error_.base);
    error_.base.error_exit = jpeg_error_jump;
    error_.base.emit_message = jpeg_message;
    if (setjmp(error_.jump)) return failure();
    jpeg_create_decompress(&jpeg_);
    created_ = true;
    long file_size = 0;
    if (fseeko(file_.get(), 0, SEEK_END) == 0) file_size = static_cast<long>(ftello(file_.get()));
    if (fseeko(file_.get(), 0, SEEK_SET) != 0) return kPictureUnreadable;
    const long room = file_size > 0 && file_size < (kMaxMemory - kBaseMemory) / kMemoryPerFileByte
                          ? kBaseMemory + file_size * kMemoryPerFileByte
                          : kMaxMemory;
    jpeg_.mem->max_memory_to_use = room;
    progress_.progress_monitor = jpeg_scan_limit;
    jpeg_.progress = &progress_;
    jpeg_stdio_src(&jpeg_, file_.get());
    jpeg_read_header(&jpeg_, TRUE);
    if (error_.warned || jpeg_.image_width == 0 || jpeg_.image_height == 0 || jpeg_.image_width > 0x7FFFFFFF ||
        jpeg_.image_height > 0x7FFFFFFF)
        return kPictureUnreadable;
    // Unscaled output has the picture's own size.
    info_.width = static_cast<std::int32_t>(jpeg_.image_width);
    info_.height = static_cast<std::int32_t>(jpeg_.image_height);
    return 0;
}

int JpegDecoder::begin_decompress() {
    if (setjmp(error_.jump)) return failure();
    jpeg_.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg_);
    if (error_.warned || jpeg_.output_components != 3 || jpeg_.output_width != static_cast<JDIMENSION>(info_.width) ||
        jpeg_.output_height != static_cast<JDIMENSION>(info_.height))
        return kPictureUnreadable;
    started_ = true;
    return 0;
}

int JpegDecoder::read_row(unsigned char *row) {
    if (next_row_ >= info_.height) return kPictureUnreadable;
    if (!started_) {
        const int status = begin_decompress();
        if (status != 0) {
            next_row_ = info_.height;  // no further row after a failed start
            return status;
        }
    }
    ++next_row_;
    if (setjmp(error_.jump)) return failure();
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&jpeg_, rows, 1) != 1 || error_.warned) return kPictureUnreadable;
    return 0;
}

}  // namespace

int open_jpeg(std::FILE *file, std::unique_ptr<PictureDecoder> *out) {
    return open_decoder(file, &JpegDecoder::start, out);
}

}  // namespace moze::image
