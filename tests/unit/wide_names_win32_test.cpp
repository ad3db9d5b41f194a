// The UTF-16 exports on a system whose ANSI code page has no Chinese: a
// picture and a queue with Chinese names open by their wide names, and
// print what the 8-bit exports print for ASCII names, while the 8-bit
// exports, given the same names in UTF-8 or GBK, fail as they always did.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "support/fake_spooler.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace {

using moze::test::FakeQueue;
using moze::test::FakeSpooler;

const wchar_t kLabelWide[] = L"\u6807\u7b7e";  // 标签
const char kLabelUtf8[] = "\xe6\xa0\x87\xe7\xad\xbe";
const char kLabelGbk[] = "\xb1\xea\xc7\xa9";
const wchar_t kQueueWide[] = L"\u6807\u7b7e\u6253\u5370\u673a";  // 标签打印机
const char kQueueUtf8[] = "\xe6\xa0\x87\xe7\xad\xbe\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba";
const char kQueueGbk[] = "\xb1\xea\xc7\xa9\xb4\xf2\xd3\xa1\xbb\xfa";

std::wstring widen(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::string text_of(const std::vector<unsigned char> &bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names are meant to be out of reach of the 8-bit calls.
void expect_code_page_without_chinese() { ASSERT_TRUE(GetACP() != 936 && GetACP() != 950 && GetACP() != 54936); }

// A printer writing to a capture file; what it wrote, once closed.
class Capture {
public:
    explicit Capture(const std::string &file) : file_(file) {
        EXPECT_EQ(PrinterCreator(&printer_, "ML-310"), 0);
        EXPECT_EQ(PortOpen(printer_, ("FILE," + file).c_str()), 0);
    }
    ~Capture() {
        if (printer_) PrinterDestroy(printer_);
    }
    Printer *get() { return printer_; }
    std::string bytes() {
        PortClose(printer_);
        return text_of(moze::test::read_file(file_));
    }

private:
    std::string file_;
    Printer *printer_ = nullptr;
};

TEST(BitMapW, ChineseFileNamePrintsAsAnAsciiNamedCopy) {
    expect_code_page_without_chinese();
    moze::test::TempDir dir;
    const std::string ascii = dir.path("label.bmp");
    const std::wstring chinese = widen(dir.root()) + L"\\" + kLabelWide + L".bmp";
    const std::vector<unsigned char> picture = moze::test::read_file(moze::test::fixture("palette8.bmp"));
    moze::test::write_file(ascii, picture);
    ASSERT_TRUE(CopyFileW(widen(ascii).c_str(), chinese.c_str(), TRUE));

    Capture narrow(dir.path("narrow.prn"));
    ASSERT_EQ(KVAD_BitMap(narrow.get(), 10, 20, 0, ascii.c_str()), 0);
    Capture wide(dir.path("wide.prn"));
    ASSERT_EQ(KVAD_BitMapW(wide.get(), 10, 20, 0, chinese.c_str()), 0);
    const std::string expected = narrow.bytes();
    EXPECT_EQ(expected.rfind("BITMAP 10,20,", 0), 0u);
    EXPECT_EQ(wide.bytes(), expected);
}

TEST(BitMapW, CodesAsTheEightBitCall) {
    expect_code_page_without_chinese();
    moze::test::TempDir dir;
    const std::string folder = dir.root() + "\\";
    moze::test::write_file(dir.path("garbage.bmp"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    const std::wstring chinese = widen(folder) + kLabelWide + L".bmp";
    ASSERT_TRUE(CopyFileW(widen(dir.path("garbage.bmp")).c_str(), chinese.c_str(), TRUE));
    struct Case {
        const char *what;
        const wchar_t *wide;
        std::string narrow;
        int result;
    };
    const std::wstring missing = widen(folder) + L"missing.bmp";
    const std::wstring garbage = widen(folder) + L"garbage.bmp";
    const Case cases[] = {
        {"missing file", missing.c_str(), folder + "missing.bmp", ERROR_FILE_NOT_FOUND},
        {"not a picture", garbage.c_str(), folder + "garbage.bmp", -21},
        {"null name", nullptr, "", -21},
        {"not a picture, Chinese name", chinese.c_str(), "", -21},
    };
    for (const Case &c : cases) {
        Capture printer(dir.path("out.prn"));
        EXPECT_EQ(KVAD_BitMapW(printer.get(), 0, 0, 0, c.wide), c.result) << c.what;
        if (!c.narrow.empty()) {
            EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, c.narrow.c_str()), c.result) << c.what;
        }
        EXPECT_EQ(printer.bytes(), "") << c.what;
    }
    // The 8-bit call reads its names in the ANSI code page: the Chinese file
    // is not found by its UTF-8 or GBK bytes, as before.
    Capture printer(dir.path("eight-bit.prn"));
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, (folder + kLabelUtf8 + ".bmp").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(KVAD_BitMap(printer.get(), 0, 0, 0, (folder + kLabelGbk + ".bmp").c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(printer.bytes(), "");
    // Checks come in the same order: an unopened port before the picture.
    Printer *closed = nullptr;
    ASSERT_EQ(PrinterCreator(&closed, "ML-310"), 0);
    EXPECT_EQ(KVAD_BitMapW(closed, 0, 0, 0, missing.c_str()), -309);
    EXPECT_EQ(KVAD_BitMapW(nullptr, 0, 0, 0, missing.c_str()), -6);
    PrinterDestroy(closed);
}

TEST(DriverPortOpenW, ChineseQueueOpensItsPort) {
    expect_code_page_without_chinese();
    moze::test::TempDir dir;
    const std::string target = dir.path("queue.prn");
    const std::string label = "SIZE 40 mm,30 mm\r\nCLS\r\nPRINT 1\r\n";
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-310"), 0);
    {
        FakeSpooler spooler;
        spooler.queues = {FakeQueue{kQueueUtf8, "FILE," + target}};
        // The 8-bit call with the name's UTF-8 or GBK bytes: unknown, as before.
        EXPECT_EQ(DriverPortOpen(printer, kQueueUtf8), 1801);
        EXPECT_EQ(DriverPortOpen(printer, kQueueGbk), 1801);
        EXPECT_EQ(DriverPortOpenW(printer, kQueueWide), 0);
        EXPECT_EQ(DriverPortOpenW(printer, L"\u6807\u7b7e"), 1801);
        EXPECT_EQ(DriverPortOpenW(printer, nullptr), -1);
        EXPECT_EQ(spooler.open_queues, 0);
        EXPECT_EQ(spooler.live_blocks, 0);
        // The spooler saw the 8-bit names as code page 1252 read them, and
        // the wide ones as they were.
        std::vector<std::string> opens;
        for (const std::string &call : spooler.calls)
            if (call.rfind("open(", 0) == 0) opens.push_back(call);
        ASSERT_EQ(opens.size(), 4u);
        EXPECT_NE(opens[0], std::string("open(") + kQueueUtf8 + ")");
        EXPECT_EQ(opens[2], std::string("open(") + kQueueUtf8 + ")");
        EXPECT_EQ(opens[3], "open(\xe6\xa0\x87\xe7\xad\xbe)");
    }
    // DriverPortOpenW(nullptr) and the unknown name kept the queue's port.
    EXPECT_EQ(WriteData(printer, reinterpret_cast<const unsigned char *>(label.data()), static_cast<int>(label.size())),
              0);
    EXPECT_EQ(PortClose(printer), 0);
    EXPECT_EQ(PrinterDestroy(printer), 0);
    EXPECT_EQ(text_of(moze::test::read_file(target)), label);
}

// The system's own spooler: the wide name reaches it, and an unknown queue
// gives the code the 8-bit call gives.
TEST(DriverPortOpenW, SystemSpoolerCodes) {
    Printer *printer = nullptr;
    ASSERT_EQ(PrinterCreator(&printer, "ML-310"), 0);
    EXPECT_EQ(DriverPortOpenW(printer, kQueueWide), DriverPortOpen(printer, "NoSuchPrinter"));
    EXPECT_EQ(DriverPortOpenW(printer, kQueueWide), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(DriverPortOpen(printer, kQueueUtf8), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(PrinterDestroy(printer), 0);
}

}  // namespace
