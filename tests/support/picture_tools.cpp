#include "support/picture_tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

namespace moze::test {

RgbPicture random_picture(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    RgbPicture p{width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height * 3)};
    std::mt19937 gen(seed);
    for (auto &v : p.rgb) v = static_cast<unsigned char>(gen());
    return p;
}

RgbPicture solid_picture(std::int32_t width, std::int32_t height, unsigned char r, unsigned char g, unsigned char b) {
    RgbPicture p{width, height, {}};
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(width) * height; ++i) p.rgb.insert(p.rgb.end(), {r, g, b});
    return p;
}

std::vector<unsigned char> reference_dither(const RgbPicture &picture) {
    const std::int32_t width = picture.width, height = picture.height;
    const std::size_t bytes_per_row = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<unsigned char> raster(bytes_per_row * height, 0);
    std::vector<std::int32_t> a(static_cast<std::size_t>(width) * height, 0);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const unsigned r = picture.rgb[3 * i], g = picture.rgb[3 * i + 1], b = picture.rgb[3 * i + 2];
            double gray = g * 0.58661;
            gray = gray + r * 0.29891;
            gray = gray + b * 0.11448;
            a[i] = static_cast<std::int32_t>(gray) & 0xFF;
        }
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const std::int32_t old = a[i];
            std::int32_t error;
            if (old > 128) {
                a[i] = 255;
                error = old - 255;
            } else {
                a[i] = 0;
                error = old;
            }
            const float e = static_cast<float>(error);
            if (x < width - 1) a[i + 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.4375);
            if (y < height - 1 && x >= 1) a[i + width - 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.1875);
            if (y < height - 1) a[i + width] += static_cast<std::int32_t>(static_cast<double>(e) * 0.3125);
            if (y < height - 1 && x < width - 1)
                a[i + width + 1] += static_cast<std::int32_t>(static_cast<double>(e) * 0.0625);
        }
    for (std::int32_t y = 0; y < height; ++y) {
        unsigned acc = 0;
        std::size_t out = static_cast<std::size_t>(y) * bytes_per_row;
        for (std::int32_t x = 0; x < width; ++x) {
            if (a[static_cast<std::size_t>(y) * width + x] <= 128) acc |= 0x80u >> (x % 8);
            if (x % 8 == 7 || x == width - 1) {
                raster[out++] = static_cast<unsigned char>(acc);
                acc = 0;
            }
        }
    }
    return raster;
}

std::vector<unsigned char> reference_one_bit(const std::vector<unsigned char> &rows, std::int32_t width,
                                             std::int32_t height, std::uint8_t entry1_blue) {
    const std::size_t bytes_per_row = (static_cast<std::size_t>(width) + 7) / 8;
    const int pad = static_cast<int>(8 * bytes_per_row - width);
    std::vector<unsigned char> raster(rows.begin(), rows.begin() + bytes_per_row * height);
    const bool invert = entry1_blue == 255;
    if (invert || pad != 0)
        for (std::int32_t y = 0; y < height; ++y) {
            unsigned char *row = raster.data() + y * bytes_per_row;
            if (invert)
                for (std::size_t i = 0; i < bytes_per_row; ++i) row[i] = static_cast<unsigned char>(~row[i]);
            if (pad) row[bytes_per_row - 1] = static_cast<unsigned char>(row[bytes_per_row - 1] & ~((1u << pad) - 1));
        }
    return raster;
}

MemoryPicture::MemoryPicture(const RgbPicture &picture, int fail_at_row)
    : data_(picture.rgb), row_size_(static_cast<std::size_t>(picture.width) * 3), fail_at_(fail_at_row) {
    info_.width = picture.width;
    info_.height = picture.height;
}

MemoryPicture::MemoryPicture(const std::vector<unsigned char> &one_bit_rows, std::int32_t width, std::int32_t height,
                             std::uint8_t entry1_blue)
    : data_(one_bit_rows), row_size_((static_cast<std::size_t>(width) + 7) / 8) {
    info_.width = width;
    info_.height = height;
    info_.one_bit = true;
    info_.entry1_blue = entry1_blue;
}

int MemoryPicture::read_row(unsigned char *row) {
    if (next_ >= info_.height) return os::kPictureUnreadable;
    if (next_ == fail_at_) return os::kPictureUnreadable;
    std::memcpy(row, data_.data() + row_size_ * next_, row_size_);
    ++next_;
    return 0;
}

int decode_file(const std::string &path, RgbPicture *out) {
    std::unique_ptr<image::Picture> picture;
    int status = image::load_picture(path.c_str(), &picture);
    if (status != 0) return status;
    out->width = picture->info().width;
    out->height = picture->info().height;
    const std::size_t row = picture->info().one_bit ? (out->width + 7) / 8 : static_cast<std::size_t>(out->width) * 3;
    out->rgb.assign(row * out->height, 0);
    for (std::int32_t y = 0; y < out->height; ++y) {
        status = picture->read_row(out->rgb.data() + row * y);
        if (status != 0) return status;
    }
    return 0;
}

int convert_file(const std::string &path, std::vector<unsigned char> *raster, std::int32_t *width,
                 std::int32_t *height) {
    std::unique_ptr<image::Picture> picture;
    const int status = image::load_picture(path.c_str(), &picture);
    if (status != 0) return status;
    const auto &info = picture->info();
    if (width) *width = info.width;
    if (height) *height = info.height;
    raster->assign(image::raster_bytes_per_row(info.width) * info.height, 0);
    return image::picture_to_raster(*picture, raster->data());
}

namespace {
void put16(std::vector<unsigned char> &v, unsigned x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}
void put32(std::vector<unsigned char> &v, std::uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}
std::vector<unsigned char> bmp_head(std::int32_t width, std::int32_t height, int bpp, std::uint32_t palette_entries,
                                    std::size_t data_size) {
    std::vector<unsigned char> v{'B', 'M'};
    const std::uint32_t offset = 14 + 40 + 4 * palette_entries;
    put32(v, static_cast<std::uint32_t>(offset + data_size));
    put32(v, 0);
    put32(v, offset);
    put32(v, 40);
    put32(v, static_cast<std::uint32_t>(width));
    put32(v, static_cast<std::uint32_t>(height));
    put16(v, 1);
    put16(v, static_cast<unsigned>(bpp));
    put32(v, 0);
    put32(v, static_cast<std::uint32_t>(data_size));
    put32(v, 2835);
    put32(v, 2835);
    put32(v, palette_entries);
    put32(v, 0);
    return v;
}
}  // namespace

std::vector<unsigned char> bmp24(const RgbPicture &p) {
    const std::size_t stride = (static_cast<std::size_t>(p.width) * 3 + 3) / 4 * 4;
    std::vector<unsigned char> v = bmp_head(p.width, p.height, 24, 0, stride * p.height);
    for (std::int32_t y = p.height - 1; y >= 0; --y) {
        const unsigned char *row = p.rgb.data() + static_cast<std::size_t>(y) * p.width * 3;
        for (std::int32_t x = 0; x < p.width; ++x) v.insert(v.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        v.insert(v.end(), stride - static_cast<std::size_t>(p.width) * 3, 0);
    }
    return v;
}

std::vector<unsigned char> bmp1(const std::vector<unsigned char> &rows, std::int32_t width, std::int32_t height,
                                std::uint32_t colour0, std::uint32_t colour1) {
    const std::size_t bytes_per_row = (static_cast<std::size_t>(width) + 7) / 8;
    const std::size_t stride = (bytes_per_row + 3) / 4 * 4;
    std::vector<unsigned char> v = bmp_head(width, height, 1, 2, stride * height);
    for (std::uint32_t c : {colour0, colour1}) put32(v, c & 0xFFFFFF);  // stored B, G, R, 0 from 0xRRGGBB
    for (std::int32_t y = height - 1; y >= 0; --y) {
        v.insert(v.end(), rows.begin() + y * bytes_per_row, rows.begin() + (y + 1) * bytes_per_row);
        v.insert(v.end(), stride - bytes_per_row, 0);
    }
    return v;
}

void write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<unsigned char> read_file(const std::string &path) {
    std::vector<unsigned char> v;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return v;
    unsigned char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
    std::fclose(f);
    return v;
}

std::string temp_folder(const std::string &name) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("moze_" + name + "_" + std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string fixture(const std::string &name) {
    const char *root = std::getenv("MOZE_FIXTURES");
    return std::string(root ? root : "tests/fixtures") + "/images/" + name;
}

std::string digest(const std::vector<unsigned char> &bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace moze::test
