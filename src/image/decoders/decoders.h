// The decoders behind open_picture where the platform has none (everywhere
// but Windows), one per file format. Each takes an open file positioned at
// its start and owns it from then on.
#pragma once

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "os/os_image.h"

namespace moze::image {

// The platform interface the decoders implement.
using os::flatten_over_white;
using os::kPictureNoMemory;
using os::kPictureUnreadable;
using os::PictureDecoder;
using os::PictureInfo;

int open_bmp(std::FILE *file, std::unique_ptr<PictureDecoder> *out);
int open_png(std::FILE *file, std::unique_ptr<PictureDecoder> *out);
int open_jpeg(std::FILE *file, std::unique_ptr<PictureDecoder> *out);

// open_picture for a file already open (positioned at its start): chooses
// the decoder by the first bytes. The file is the decoder's, or closed.
int open_picture_file(std::FILE *file, std::unique_ptr<PictureDecoder> *out);

// Closes a file on every path.
struct FileCloser {
    void operator()(std::FILE *file) const {
        if (file) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Makes a decoder of one format for an open file and reads the file's
// header through start (the decoder owns the file from then on).
template <typename Decoder>
int open_decoder(std::FILE *file, int (Decoder::*start)(), std::unique_ptr<PictureDecoder> *out) {
    std::unique_ptr<Decoder> decoder(new (std::nothrow) Decoder(file));
    if (!decoder) {
        std::fclose(file);
        return kPictureNoMemory;
    }
    const int status = ((*decoder).*start)();
    if (status != 0) return status;
    *out = std::move(decoder);
    return 0;
}

}  // namespace moze::image
