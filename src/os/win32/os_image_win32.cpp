// Pictures through GDI+'s flat API. GDI+ holds the whole decoded picture;
// rows are handed out from one lock of its bits. GDI+ runs while a picture
// is open and is shut down with the last one, so nothing is left running
// between calls; starting and stopping it are serialised, since pictures may
// be opened on several threads at once.
#include "os/os_image.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <new>
#include <vector>

namespace moze::os {
namespace {

using namespace Gdiplus;
namespace flat = Gdiplus::DllExports;

SRWLOCK g_gdiplus_lock = SRWLOCK_INIT;
ULONG_PTR g_gdiplus_token = 0;
int g_gdiplus_users = 0;

GpStatus gdiplus_acquire() {
    AcquireSRWLockExclusive(&g_gdiplus_lock);
    GpStatus status = Ok;
    if (g_gdiplus_users == 0) {
        GdiplusStartupInput input;
        status = GdiplusStartup(&g_gdiplus_token, &input, nullptr);
    }
    if (status == Ok) ++g_gdiplus_users;
    ReleaseSRWLockExclusive(&g_gdiplus_lock);
    return status;
}

void gdiplus_release() {
    AcquireSRWLockExclusive(&g_gdiplus_lock);
    if (--g_gdiplus_users == 0) {
        GdiplusShutdown(g_gdiplus_token);
        g_gdiplus_token = 0;
    }
    ReleaseSRWLockExclusive(&g_gdiplus_lock);
}

class GdiplusDecoder : public PictureDecoder {
public:
    ~GdiplusDecoder() override {
        if (locked_) flat::GdipBitmapUnlockBits(bitmap_, &data_);
        if (bitmap_) flat::GdipDisposeImage(bitmap_);
        if (stream_) stream_->Release();
        if (started_) gdiplus_release();
    }

    int open(const wchar_t *path);
    // From a copy of the bytes, which the stream owns while the picture lives.
    int open(const unsigned char *data, std::size_t size);
    int read_row(unsigned char *row) override;

private:
    // Size and kind of the bitmap just made.
    int read_header();

    bool started_ = false;
    GpBitmap *bitmap_ = nullptr;
    IStream *stream_ = nullptr;
    BitmapData data_{};
    bool locked_ = false;
    std::int32_t next_row_ = 0;
};

int status_code(GpStatus status) {
    if (status == OutOfMemory) return kPictureNoMemory;
    if (status == Win32Error) {
        const int code = static_cast<int>(GetLastError());
        if (code != 0) return code;
    }
    return kPictureUnreadable;
}

int GdiplusDecoder::open(const wchar_t *path) {
    GpStatus status = gdiplus_acquire();
    if (status != Ok) return status_code(status);
    started_ = true;
    status = flat::GdipCreateBitmapFromFile(path, &bitmap_);
    if (status != Ok) {
        bitmap_ = nullptr;
        return status_code(status);
    }
    return read_header();
}

int GdiplusDecoder::open(const unsigned char *data, std::size_t size) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return kPictureNoMemory;
    void *at = GlobalLock(copy);
    if (!at) {
        GlobalFree(copy);
        return kPictureNoMemory;
    }
    std::memcpy(at, data, size);
    GlobalUnlock(copy);
    // The stream frees the copy when it is released.
    if (CreateStreamOnHGlobal(copy, TRUE, &stream_) != S_OK) {
        stream_ = nullptr;
        GlobalFree(copy);
        return kPictureNoMemory;
    }
    GpStatus status = gdiplus_acquire();
    if (status != Ok) return status_code(status);
    started_ = true;
    status = flat::GdipCreateBitmapFromStream(stream_, &bitmap_);
    if (status != Ok) {
        bitmap_ = nullptr;
        // No file, so no system code: only "not a picture" or no memory.
        return status == OutOfMemory ? kPictureNoMemory : kPictureUnreadable;
    }
    return read_header();
}

int GdiplusDecoder::read_header() {
    UINT w = 0, h = 0;
    PixelFormat format = 0;
    if (flat::GdipGetImageWidth(bitmap_, &w) != Ok || flat::GdipGetImageHeight(bitmap_, &h) != Ok ||
        flat::GdipGetImagePixelFormat(bitmap_, &format) != Ok || w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return kPictureUnreadable;
    info_.width = static_cast<std::int32_t>(w);
    info_.height = static_cast<std::int32_t>(h);
    if (format == PixelFormat1bppIndexed) {
        info_.one_bit = true;
        INT size = 0;
        if (flat::GdipGetImagePaletteSize(bitmap_, &size) != Ok || size < static_cast<INT>(sizeof(ColorPalette)))
            return kPictureUnreadable;
        std::vector<unsigned char> room(static_cast<std::size_t>(size));
        auto *palette = reinterpret_cast<ColorPalette *>(room.data());
        if (flat::GdipGetImagePalette(bitmap_, palette, size) != Ok) return kPictureUnreadable;
        info_.entry1_blue = palette->Count > 1 ? static_cast<std::uint8_t>(palette->Entries[1] & 0xFF) : 0;
    }
    return 0;
}

int GdiplusDecoder::read_row(unsigned char *row) {
    if (next_row_ >= info_.height) return kPictureUnreadable;
    if (!locked_) {
        GpRect all(0, 0, info_.width, info_.height);
        const PixelFormat want = info_.one_bit ? PixelFormat1bppIndexed : PixelFormat32bppARGB;
        const GpStatus status = flat::GdipBitmapLockBits(bitmap_, &all, ImageLockModeRead, want, &data_);
        if (status != Ok) return status_code(status);
        locked_ = true;
    }
    const unsigned char *src =
        static_cast<const unsigned char *>(data_.Scan0) + static_cast<std::ptrdiff_t>(next_row_) * data_.Stride;
    ++next_row_;
    const std::int32_t w = info_.width;
    if (info_.one_bit) {
        std::memcpy(row, src, static_cast<std::size_t>((w + 7) / 8));
        return 0;
    }
    // Not premultiplied: blue, green, red, alpha in memory.
    for (std::int32_t x = 0; x < w; ++x, src += 4, row += 3) {
        row[0] = flatten_over_white(src[2], src[3]);
        row[1] = flatten_over_white(src[1], src[3]);
        row[2] = flatten_over_white(src[0], src[3]);
    }
    return 0;
}

}  // namespace

int open_picture(const char *path, std::unique_ptr<PictureDecoder> *out) {
    if (!path || !out) return kPictureUnreadable;
    const int wide_length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (wide_length <= 0) return kPictureUnreadable;
    std::vector<wchar_t> wide(static_cast<std::size_t>(wide_length));
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), wide_length);
    return open_picture(wide.data(), out);
}

int open_picture(const wchar_t *path, std::unique_ptr<PictureDecoder> *out) {
    if (!path || !out) return kPictureUnreadable;
    // GDI+ reports a file it cannot open with no system code; opening it
    // first gives the caller the system's reason (not found, access denied...).
    SetLastError(0);
    HANDLE probe = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const int code = static_cast<int>(GetLastError());
        return code != 0 ? code : kPictureUnreadable;
    }
    CloseHandle(probe);
    std::unique_ptr<GdiplusDecoder> decoder(new (std::nothrow) GdiplusDecoder);
    if (!decoder) return kPictureNoMemory;
    const int status = decoder->open(path);
    if (status != 0) return status;
    *out = std::move(decoder);
    return 0;
}

int open_picture_data(const unsigned char *data, std::size_t size, std::unique_ptr<PictureDecoder> *out) {
    if (!data || size == 0 || !out) return kPictureUnreadable;
    std::unique_ptr<GdiplusDecoder> decoder(new (std::nothrow) GdiplusDecoder);
    if (!decoder) return kPictureNoMemory;
    const int status = decoder->open(data, size);
    if (status != 0) return status;
    *out = std::move(decoder);
    return 0;
}

}  // namespace moze::os
