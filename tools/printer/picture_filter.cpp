// PNG and JPEG jobs: the file decoded to grey and handed to PAPPL, which
// places it on the page and calls the job callbacks. Claiming the job comes
// first, so that a second thread PAPPL starts for the same job neither
// prints it again nor opens a file the first has removed.
#include <csetjmp>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include <string>
#include <vector>

#include "printer/printer_state.h"

namespace moze_pa {

namespace {

// A decoded picture, one byte per pixel from 0 for black to 255 for white, rows from the top with
// no padding between them. After a failed read the size may already be set, so the contents count
// only when the reader returned true.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> grey;
};

// Uses libpng's simplified interface: the first call reads the header, the second decodes into a
// buffer sized in between. On failure error takes libpng's message.
bool read_png(const char *path, Picture &picture, std::string &error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        error = image.message;
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it: in this format a 300 x 200 picture
    // needs 60000 bytes.
    image.format = PNG_FORMAT_GRAY;  // transparent parts on white
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.grey.resize(PNG_IMAGE_SIZE(image));
    png_color background = {255, 255, 255};
    if (!png_image_finish_read(&image, &background, picture.grey.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// manager has to stay the first member, because jpeg_failed casts libjpeg's pointer to it back to
// the whole structure.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which ends the process. An error_exit handler must not
// return, so this one saves the text and jumps to the setjmp in read_jpeg.
void jpeg_failed(j_common_ptr info) {
    auto *e = reinterpret_cast<JpegError *>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->back, 1);
}

bool read_jpeg(const char *path, Picture &picture, std::string &error) {
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    jpeg_decompress_struct info;
    JpegError e;
    info.err = jpeg_std_error(&e.manager);
    e.manager.error_exit = jpeg_failed;
    // The first pass gets 0 and goes on; after a fatal libjpeg error control comes back here with
    // 1.
    if (setjmp(e.back)) {
        error = e.message;
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Comes after jpeg_read_header, which sets the default, and before jpeg_start_decompress,
    // which fixes the output format. Grey gives the one byte per pixel that the row arithmetic
    // below relies on.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.grey.resize(static_cast<std::size_t>(picture.width) * picture.height);
    // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew: at
    // width 100, scanline 3 starts at byte 300.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &picture.grey[static_cast<std::size_t>(info.output_scanline) * picture.width];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return true;
}

}  // namespace

bool print_picture_file(pappl_job_t *job, pappl_device_t *device, void *) {
    PrinterState *state = state_of(papplJobGetPrinter(job));
    const int id = papplJobGetID(job);
    // A thread that did not get the job reports success, since the owner has dealt with it; false
    // would mark a printed job as failed.
    if (!claim_job(state, id)) return true;
    const char *format = papplJobGetFormat(job);
    const char *path = papplJobGetFilename(job);
    Picture picture;
    // Stays as the message when the job has no file name, as neither reader runs then.
    std::string error = "no file";
    const bool read = path && (std::strcmp(format, "image/jpeg") == 0 ? read_jpeg(path, picture, error)
                                                                      : read_png(path, picture, error));
    bool printed = false;
    if (!read) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The picture cannot be read: %s.", error.c_str());
        papplJobSetMessage(job, "The picture cannot be read: %s.", error.c_str());
    } else {
        // A picture is one page and so one label.
        papplJobSetImpressions(job, 1);
        pappl_pr_options_t *options = papplJobCreatePrintOptions(job, 1, false);
        // Depth 1 is grey, and resolution 0 means unknown. PAPPL scales the picture and calls the
        // job callbacks from inside this call.
        printed =
            papplJobFilterImage(job, device, options, picture.grey.data(), picture.width, picture.height, 1, 0, true);
        papplJobDeletePrintOptions(options);
    }
    // Reached on success and on failure alike; without it a waiting thread would never go on. It
    // follows the last use of the file.
    release_job(state, id);
    return printed;
}

void register_picture_filters(pappl_system_t *system) {
    papplSystemAddMIMEFilter(system, "image/png", kDriverFormat, print_picture_file, nullptr);
    papplSystemAddMIMEFilter(system, "image/jpeg", kDriverFormat, print_picture_file, nullptr);
}

}  // namespace moze_pa
