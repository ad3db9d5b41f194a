// The Linux decoders behind open_picture, one per file format. Each takes
// an open file positioned at its start and owns it from then on.
#pragma once

#include <cstdio>
#include <memory>

#include "os/os_image.h"

namespace moze::os {

int open_bmp(std::FILE *file, std::unique_ptr<PictureDecoder> *out);
int open_png(std::FILE *file, std::unique_ptr<PictureDecoder> *out);
int open_jpeg(std::FILE *file, std::unique_ptr<PictureDecoder> *out);

// Closes a file on every path.
struct FileCloser {
    void operator()(std::FILE *file) const {
        if (file) std::fclose(file);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace moze::os
