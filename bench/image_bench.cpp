// Picture conversion benchmark. Converts colour pictures (PNG and 24-bit
// BMP) of 576 x 800, 1680 x 2400 and 1680 x 20000 and a 1680 x 2400 one-bit
// BMP as whole processes - decode, convert, build the BITMAP bytes and write
// them to a file port - and prints megapixels per second and peak resident
// memory next to Pillow (convert('1')) and ImageMagick (Floyd-Steinberg
// monochrome) run on the same files in the same run. Then the conversion
// alone, decoded pixels in memory, against Pillow's in-process
// img.convert('1').tobytes() on the same picture.
//
//   image_bench [--quick] [--keep DIR]
//   image_bench --bitmap PICTURE OUT     (one whole-process conversion)
//   image_bench --memory-check           (1680 x 20000 PNG and BMP each under
//                                         14 MB peak resident memory; exit 1 if not)
#include <fcntl.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "mozelabel/mozelabel.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Compared with Run::peak_mb, which counts in units of 1024 * 1024 bytes. The finished raster
// takes 210 * 20000 = 4,200,000 bytes, about 4 of these units, while the decoded colour pixels
// would take 1680 * 3 * 20000 = 100,800,000 bytes, so the limit can only hold while the picture is
// converted in pieces.
constexpr double kPeakLimitMb = 14.0;

// The work of one measured child process (--bitmap). The first call that fails decides the result,
// and once the printer exists it is destroyed on the failing paths too. main() turns the result
// into the exit status that run() reads.
int bitmap_once(const char *picture, const char *out) {
    Printer *printer = nullptr;
    int rc = PrinterCreator(&printer, "ML-2100");  // 1680 dots wide
    if (rc != 0) return rc;
    rc = PortOpen(printer, (std::string("FILE,") + out).c_str());
    if (rc == 0) rc = KVAD_BitMap(printer, 0, 0, 0, picture);
    PrinterDestroy(printer);
    return rc;
}

// A photo-like picture: smooth colour fields, a few edges, mild noise.
void picture_row(std::int32_t width, std::int32_t y, std::mt19937 &gen, unsigned char *rgb) {
    // Takes one number from gen for each pixel, so the rows have to be made in order from one
    // generator for the picture to come out the same again.
    for (std::int32_t x = 0; x < width; ++x) {
        const double u = x / 97.0, v = y / 131.0;
        // gen() is unsigned, so the remainder is cast to int before 8 is taken off; this gives -8
        // to 8 instead of a wrapped value. All three channels share the noise.
        const int noise = static_cast<int>(gen() % 17) - 8;
        int r = static_cast<int>(128 + 100 * std::sin(u) * std::cos(v * 0.7)) + noise;
        int g = static_cast<int>(128 + 90 * std::sin(u * 0.5 + v)) + noise;
        // Integer division makes a checkerboard of fields 211 wide and 173 high, whose hard edges
        // break up the smooth red and green waves.
        int b = ((x / 211 + y / 173) & 1) ? 200 + noise : 40 + noise;
        rgb[3 * x] = static_cast<unsigned char>(std::clamp(r, 0, 255));
        rgb[3 * x + 1] = static_cast<unsigned char>(std::clamp(g, 0, 255));
        rgb[3 * x + 2] = static_cast<unsigned char>(std::clamp(b, 0, 255));
    }
}

// Writes the lowest byte first by shifting, as BMP fields need, whatever the byte order of the
// machine. Negative values arrive here as their two's complement bits.
void put32(std::FILE *f, std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(std::FILE *f, unsigned v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

// Writes the 14-byte file header and the 40-byte info header. The caller must follow it at once
// with the 4-byte palette entries it announced and then data_size bytes of padded rows.
void bmp_header(std::FILE *f, std::int32_t w, std::int32_t h, int bpp, std::uint32_t data_size, int colours) {
    // Where the pixels start: 54 for a 24-bit picture without a palette, 54 + 4 * 2 = 62 for the
    // two-colour one.
    const std::uint32_t offset = 54 + 4 * colours;
    std::fwrite("BM", 1, 2, f);
    put32(f, offset + data_size);
    put32(f, 0);
    put32(f, offset);
    put32(f, 40);
    put32(f, static_cast<std::uint32_t>(w));
    put32(f, static_cast<std::uint32_t>(-h));  // top-down: written in one pass
    put16(f, 1);
    put16(f, static_cast<unsigned>(bpp));
    put32(f, 0);
    put32(f, data_size);
    put32(f, 2835);
    put32(f, 2835);
    put32(f, static_cast<std::uint32_t>(colours));
    put32(f, 0);
}

// Writes both files from the same generated rows, so that the PNG and the BMP decode to equal
// pixels. Only one row per format is held here, which keeps the 20,000-row picture cheap to make.
// The level changes the PNG's size and writing time but not its pixels.
void write_colour(const std::string &png_path, const std::string &bmp_path, std::int32_t w, std::int32_t h,
                  int png_level = 6) {
    std::FILE *pf = std::fopen(png_path.c_str(), "wb");
    std::FILE *bf = std::fopen(bmp_path.c_str(), "wb");
    if (!pf || !bf) std::exit(1);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, pf);
    png_set_compression_level(png, png_level);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // BMP rows are padded to a multiple of four bytes. A width of 5 would need 15 bytes and get
    // (15 + 3) / 4 * 4 = 16; a width of 1680 needs 5040 and gets no padding.
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) / 4 * 4;
    bmp_header(bf, w, h, 24, stride * h, 0);
    // bgr starts as zeros and the loop below writes only its first 3 * w bytes, so padding bytes
    // stay zero in every row.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * 3), bgr(stride, 0);
    // A fixed seed gives the same noise in each run, so figures from different runs belong to the
    // same picture.
    std::mt19937 gen(42);
    for (std::int32_t y = 0; y < h; ++y) {
        picture_row(w, y, gen, rgb.data());
        png_write_row(png, rgb.data());
        // BMP stores blue first, so red and blue change places on the way from the PNG row.
        for (std::int32_t x = 0; x < w; ++x) {
            bgr[3 * x] = rgb[3 * x + 2];
            bgr[3 * x + 1] = rgb[3 * x + 1];
            bgr[3 * x + 2] = rgb[3 * x];
        }
        std::fwrite(bgr.data(), 1, stride, bf);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(pf);
    std::fclose(bf);
}

void write_mono(const std::string &path, std::int32_t w, std::int32_t h) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    // One-bit rows are padded to whole 32-bit words: for 1680 pixels (1680 + 31) / 32 * 4 = 212
    // bytes, of which 210 carry pixels.
    const std::uint32_t stride = ((static_cast<std::uint32_t>(w) + 31) / 32) * 4;
    bmp_header(f, w, h, 1, stride * h, 2);
    // The palette must come directly after the header, because the pixel offset already counts
    // these two entries. A 0 bit is black and a 1 bit white.
    put32(f, 0x000000);
    put32(f, 0xFFFFFF);
    std::vector<unsigned char> row(stride, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        // Mixes column and row so that neighbouring bytes and rows differ; the cast keeps the low
        // eight bits.
        for (std::uint32_t i = 0; i < stride; ++i) row[i] = static_cast<unsigned char>((i * 37 + y * 11) ^ (y >> 3));
        std::fwrite(row.data(), 1, stride, f);
    }
    std::fclose(f);
}

// The result of run(). seconds and peak_mb mean something only when ok is true, which takes at
// least one run that exited with status 0.
struct Run {
    double seconds = 0;
    double peak_mb = 0;
    bool ok = false;
};

// Runs a program to its end; best wall time of `times` runs, peak RSS of the largest.
Run run(const std::vector<std::string> &argv, int times) {
    Run best;
    // Larger than any real time, so the first good run replaces it. It stays in place if no run
    // succeeds, which is why callers look at ok first.
    best.seconds = 1e30;
    for (int i = 0; i < times; ++i) {
        // The clock starts before fork() and stops after the wait, so starting and ending the
        // process count for every program alike.
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char *> args;
            for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            // Keeps what the child prints out of the results table. Its stderr is left alone, so
            // error messages still show.
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 1);
            execvp(args[0], args.data());
            // Reached only when execvp() fails. _exit() leaves the stdio buffers copied from the
            // parent unflushed, which would otherwise print parts of the table twice; the nonzero
            // status makes the run count as failed.
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        // wait4() reports the usage of this one child. RUSAGE_CHILDREN would give the largest peak
        // of all children so far and mix the programs up.
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return best;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return best;
        best.ok = true;
        best.seconds = std::min(best.seconds, seconds);
        // Linux gives ru_maxrss in kilobytes, hence the division by 1024.
        best.peak_mb = std::max(best.peak_mb, usage.ru_maxrss / 1024.0);
    }
    return best;
}

// One table cell, normally 22 characters wide like its column. A failed run is caught first, as
// its seconds may still be the 1e30 start value.
std::string cell(const Run &r, double megapixels) {
    char text[64];
    if (!r.ok) return "      (failed)      ";
    std::snprintf(text, sizeof text, "%7.1f MP/s %6.1f MB", megapixels / r.seconds, r.peak_mb);
    return text;
}

// Decoded pixels in memory, handed out row by row.
class Pixels : public moze::os::PictureDecoder {
public:
    // Decodes the whole picture up front, so that a conversion timed later reads from memory only.
    // A picture that cannot be loaded or read ends the process.
    explicit Pixels(const std::string &path) {
        std::unique_ptr<moze::image::Picture> p;
        if (moze::image::load_picture(path.c_str(), &p) != 0) std::exit(1);
        info_ = p->info();
        // Three bytes per pixel without padding: 1680 x 2400 takes 5040 * 2400 = 12,096,000 bytes.
        row_ = static_cast<std::size_t>(info_.width) * 3;
        data_.resize(row_ * info_.height);
        for (std::int32_t y = 0; y < info_.height; ++y)
            if (p->read_row(data_.data() + row_ * y) != 0) std::exit(1);
    }
    // Must be called before each further conversion, since read_row() moves on one row per call
    // and may be called at most info_.height times between rewinds.
    void rewind() { next_ = 0; }
    int read_row(unsigned char *row) override {
        std::memcpy(row, data_.data() + row_ * next_++, row_);
        return 0;
    }

private:
    std::vector<unsigned char> data_;
    std::size_t row_ = 0;
    std::int32_t next_ = 0;
};

double our_conversion_seconds(const std::string &path, int times) {
    Pixels pixels(path);
    const auto &info = pixels.info();
    // Allocated once and cleared before the clock starts, so neither step counts and each pass
    // begins with the same blank raster.
    std::vector<unsigned char> raster(moze::image::raster_bytes_per_row(info.width) * info.height);
    double best = 1e30;
    for (int i = 0; i < times; ++i) {
        pixels.rewind();
        std::fill(raster.begin(), raster.end(), 0);
        const auto start = Clock::now();
        if (moze::image::picture_to_raster(pixels, raster.data()) != 0) std::exit(1);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Loads and converts to RGB before its own timer starts, to match the decoded pixels in Pixels;
// starting Python is not timed either. Returns -1 when no time could be read.
double pillow_conversion_seconds(const std::string &path, int times) {
    const std::string script =
        "import sys,time\nfrom PIL import Image\nimg=Image.open(sys.argv[1]).convert('RGB')\n"
        "img.load()\nbest=1e30\nfor i in range(int(sys.argv[2])):\n"
        "  t=time.perf_counter(); img.convert('1').tobytes(); best=min(best,time.perf_counter()-t)\n"
        "print(best)\n";
    // The script stands in double quotes for the shell, so its text has to stay free of double
    // quotes, dollar signs and backticks.
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path + "' " + std::to_string(times);
    std::FILE *p = popen(command.c_str(), "r");
    if (!p) return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    pclose(p);
    return seconds;
}

}  // namespace

int main(int argc, char **argv) {
    // Reduced to 0 or 1 because an exit status keeps only eight bits: a result of 256 would
    // otherwise read as success. This mode returns before any directory is made.
    if (argc == 4 && std::strcmp(argv[1], "--bitmap") == 0) return bitmap_once(argv[2], argv[3]) == 0 ? 0 : 1;
    bool quick = false;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) keep = argv[++i];
    }
    // The process id keeps runs at the same time apart. A directory given with --keep is used as
    // it is and not removed at the end.
    const fs::path dir =
        keep.empty() ? fs::temp_directory_path() / ("moze_image_bench_" + std::to_string(getpid())) : fs::path(keep);
    fs::create_directories(dir);
    // The benchmark starts itself again for its own conversions, so that they are measured as
    // whole processes like the other programs.
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string out = (dir / "out.prn").string();
    if (argc == 2 && std::strcmp(argv[1], "--memory-check") == 0) {
        // The whole process, raster and command buffer included, for the
        // largest picture the printers take in practice.
        const std::string base = (dir / "1680x20000").string();
        write_colour(base + ".png", base + ".bmp", 1680, 20000, 1);
        int failures = 0;
        for (const char *ext : {".png", ".bmp"}) {
            const Run r = run({self, "--bitmap", base + ext, out}, 1);
            // The 4.2 MB raster exists once, in the command buffer; a second
            // copy of it would pass the limit.
            const bool ok = r.ok && r.peak_mb < kPeakLimitMb &&
                            fs::file_size(out) == std::strlen("BITMAP 0,0,210,20000,0\r\n") + 210u * 20000;
            // The word printed tells only how the child ended. A peak at or over the limit, or an
            // output other than 24 + 210 * 20000 = 4,200,024 bytes, counts as a failure as well.
            std::printf("1680x20000%s: %s, peak resident memory %.1f MB (limit %.0f MB)\n", ext,
                        r.ok ? "converted" : "FAILED", r.peak_mb, kPeakLimitMb);
            failures += ok ? 0 : 1;
        }
        // This mode needs argc == 2, so --keep cannot have been given and dir is the temporary
        // one.
        fs::remove_all(dir);
        return failures == 0 ? 0 : 1;
    }
    // Debian's ImageMagick policy refuses pictures over 16K rows; a policy of
    // our own (searched first) lets it convert the 20,000-row pictures.
    if (std::FILE *policy = std::fopen((dir / "policy.xml").c_str(), "w")) {
        std::fputs(
            "<policymap>\n"
            "  <policy domain=\"resource\" name=\"height\" value=\"100KP\"/>\n"
            "  <policy domain=\"resource\" name=\"width\" value=\"100KP\"/>\n"
            "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n"
            "  <policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
            "  <policy domain=\"resource\" name=\"disk\" value=\"4GiB\"/>\n"
            "</policymap>\n",
            policy);
        std::fclose(policy);
        // Set before the first run(), because the children inherit the environment at fork().
        setenv("MAGICK_CONFIGURE_PATH", dir.c_str(), 1);
    }

    struct Size {
        std::int32_t w, h;
    };
    std::vector<Size> sizes = {{576, 800}, {1680, 2400}, {1680, 20000}};
    // Drops the tallest picture, so it has to stay last in the list.
    if (quick) sizes.pop_back();
    const int times = quick ? 1 : 3;
    std::vector<std::pair<std::string, double>> files;  // path, megapixels
    for (const Size s : sizes) {
        const std::string base = (dir / (std::to_string(s.w) + "x" + std::to_string(s.h))).string();
        // Both files come from one pass, so if either is missing both are written again. With
        // --keep a later run reuses them.
        if (!fs::exists(base + ".png") || !fs::exists(base + ".bmp"))
            write_colour(base + ".png", base + ".bmp", s.w, s.h);
        files.emplace_back(base + ".png", s.w * static_cast<double>(s.h) / 1e6);
        files.emplace_back(base + ".bmp", s.w * static_cast<double>(s.h) / 1e6);
    }
    const std::string mono = (dir / "1680x2400_mono.bmp").string();
    if (!fs::exists(mono)) write_mono(mono, 1680, 2400);
    files.emplace_back(mono, 1680 * 2400 / 1e6);

    std::printf("Whole process (decode, convert, output), best of %d; megapixels per second and peak RSS\n", times);
    std::printf("%-24s %-22s %-22s %-22s %8s %8s\n", "picture", "mozelabel", "Pillow", "ImageMagick", "xPillow",
                "xMagick");
    for (const auto &[path, mp] : files) {
        const Run ours = run({self, "--bitmap", path, out}, times);
        const Run pil =
            run({"/usr/bin/python3", "-c",
                 "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).convert('1').save(sys.argv[2])", path,
                 (dir / "pil.png").string()},
                times);
        const Run magick = run({"convert", path, "-colorspace", "Gray", "-dither", "FloydSteinberg", "-monochrome",
                                (dir / "magick.pbm").string()},
                               quick ? 1 : std::min(times, 2));
        // The ratios divide the other program's time by ours, so above 1 means mozelabel was
        // faster; 0.00 stands for a failed run on either side.
        std::printf("%-24s %-22s %-22s %-22s %8.2f %8.2f\n", fs::path(path).filename().c_str(), cell(ours, mp).c_str(),
                    cell(pil, mp).c_str(), cell(magick, mp).c_str(),
                    ours.ok && pil.ok ? pil.seconds / ours.seconds : 0.0,
                    ours.ok && magick.ok ? magick.seconds / ours.seconds : 0.0);
        // Picks out the 1680 x 20000 files: they have 33.6 megapixels, the next largest 4.032. The
        // line only informs and does not change the exit status.
        if (mp > 30 && ours.ok)
            std::printf("  peak resident memory %.1f MB: %s the 24 MB limit\n", ours.peak_mb,
                        ours.peak_mb < 24.0 ? "under" : "OVER");
        std::fflush(stdout);
    }

    std::printf("\nConversion alone (decoded pixels in memory, one core, packed bits out), best of %d\n",
                quick ? 3 : 30);
    for (const char *name : {"1680x2400.png", "576x800.png"}) {
        // Both pictures were written by the loop above, with --quick too, which leaves out only
        // the tallest one.
        const std::string path = (dir / name).string();
        const double mp = std::strcmp(name, "576x800.png") == 0 ? 576 * 800 / 1e6 : 1680 * 2400 / 1e6;
        // Alternating rounds, best of all, so that a busy moment of the
        // machine does not fall on one side only.
        double ours = 1e30, pil = 1e30;
        for (int round = 0; round < (quick ? 1 : 3); ++round) {
            ours = std::min(ours, our_conversion_seconds(path, quick ? 3 : 10));
            const double p = pillow_conversion_seconds(path, quick ? 3 : 10);
            if (p > 0) pil = std::min(pil, p);
        }
        // No round gave a time from Pillow; the negative value makes the line below print zeros.
        if (pil >= 1e30) pil = -1;
        std::printf("%-24s mozelabel %7.1f MP/s   Pillow %7.1f MP/s   x%.2f\n", name, mp / ours,
                    pil > 0 ? mp / pil : 0.0, pil > 0 ? pil / ours : 0.0);
    }
    if (keep.empty()) fs::remove_all(dir);
    return 0;
}
