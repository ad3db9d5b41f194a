// Picks the decoder by the file's first bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/decoders/decoders.h"
#include "os/os_image.h"

namespace moze::image {

int open_picture_file(std::FILE *file, std::unique_ptr<PictureDecoder> *out) {
    if (!file || !out) {
        if (file) std::fclose(file);
        return kPictureUnreadable;
    }
    errno = 0;
    unsigned char magic[8] = {};
    const std::size_t got = std::fread(magic, 1, sizeof magic, file);
    if (got < sizeof magic && std::ferror(file)) {
        const int code = errno;  // a directory, for instance
        std::fclose(file);
        return code != 0 ? code : kPictureUnreadable;
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return kPictureUnreadable;
    }
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') return open_bmp(file, out);
    if (got == 8 && std::memcmp(magic, kPng, 8) == 0) return open_png(file, out);
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return open_jpeg(file, out);
    std::fclose(file);
    return kPictureUnreadable;
}

}  // namespace moze::image

namespace moze::os {

// The platform entry points, where the library brings its own decoders.
int open_picture_data(const unsigned char *data, std::size_t size, std::unique_ptr<PictureDecoder> *out) {
    if (!data || size == 0 || !out) return kPictureUnreadable;
    // The decoders read a stream; fmemopen makes one of the bytes, read only.
    std::FILE *file = fmemopen(const_cast<unsigned char *>(data), size, "rb");
    if (!file) return errno == ENOMEM ? kPictureNoMemory : kPictureUnreadable;
    return image::open_picture_file(file, out);
}

int open_picture(const char *path, std::unique_ptr<PictureDecoder> *out) {
    if (!path || !out) return kPictureUnreadable;
    errno = 0;
    std::FILE *file = std::fopen(path, "rb");
    if (!file) return errno != 0 ? errno : kPictureUnreadable;
    return image::open_picture_file(file, out);
}

}  // namespace moze::os
