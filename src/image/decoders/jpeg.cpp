// JPEG through libjpeg, one scanline at a time, always as RGB. libjpeg
// reports errors by longjmp; the functions that call it hold no object with
// a destructor. A warning (for instance data ending before the picture does,
// which libjpeg would fill with grey) counts as damage.
#include <cstddef>
#include <cstdio>
#include <csetjmp>
#include <new>

#include <jpeglib.h>

#include "image/decoders/decoders.h"

namespace moze::os {
namespace {

struct ErrorJump {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned;
};

void jpeg_error_jump(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->jump, 1); }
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
    FilePtr file_;
    jpeg_decompress_struct jpeg_{};
    ErrorJump error_{};
    bool created_ = false;
    std::int32_t next_row_ = 0;
};

int JpegDecoder::start() {
    jpeg_.err = jpeg_std_error(&error_.base);
    error_.base.error_exit = jpeg_error_jump;
    error_.base.emit_message = jpeg_message;
    if (setjmp(error_.jump)) return kPictureUnreadable;
    jpeg_create_decompress(&jpeg_);
    created_ = true;
    jpeg_stdio_src(&jpeg_, file_.get());
    jpeg_read_header(&jpeg_, TRUE);
    jpeg_.out_color_space = JCS_RGB;
    jpeg_start_decompress(&jpeg_);
    if (error_.warned || jpeg_.output_components != 3 || jpeg_.output_width == 0 || jpeg_.output_height == 0 ||
        jpeg_.output_width > 0x7FFFFFFF || jpeg_.output_height > 0x7FFFFFFF)
        return kPictureUnreadable;
    info_.width = static_cast<std::int32_t>(jpeg_.output_width);
    info_.height = static_cast<std::int32_t>(jpeg_.output_height);
    return 0;
}

int JpegDecoder::read_row(unsigned char *row) {
    if (next_row_ >= info_.height) return kPictureUnreadable;
    ++next_row_;
    if (setjmp(error_.jump)) return kPictureUnreadable;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&jpeg_, rows, 1) != 1 || error_.warned) return kPictureUnreadable;
    return 0;
}

}  // namespace

int open_jpeg(std::FILE *file, std::unique_ptr<PictureDecoder> *out) {
    return open_decoder(file, &JpegDecoder::start, out);
}

}  // namespace moze::os
