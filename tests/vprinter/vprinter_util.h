// Helpers for the virtual printer's tests: a loopback client, and zbarimg as an independent reader of the PNG files.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vprinter/server.h"
#include "vprinter/vprinter.h"

namespace moze::test {

// Whether inner lies wholly inside outer, and a rectangle as text for messages.
inline bool inside(const moze_vp::Rect &inner, const moze_vp::Rect &outer) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

inline std::string str(const moze_vp::Rect &r) {
    return "[" + std::to_string(r.x0) + "," + std::to_string(r.y0) + " - " + std::to_string(r.x1) + "," +
           std::to_string(r.y1) + ")";
}

inline moze_vp::Options options_in(const std::string &dir) {
    moze_vp::Options o;
    o.out_dir = dir + "/out";
    return o;
}

// Feeds bytes in one connection and returns what the printer answered.
inline std::string send_bytes(moze_vp::VirtualPrinter &p, const std::string &bytes, size_t chunk = 0) {
    std::string reply;
    p.begin_connection("test");
    if (chunk == 0) chunk = bytes.size() ? bytes.size() : 1;
    for (size_t i = 0; i < bytes.size(); i += chunk) p.feed(bytes.data() + i, std::min(chunk, bytes.size() - i), reply);
    p.end_connection();
    return reply;
}

// A loopback client: connects, sends, reads what arrives within a time.
class Client {
public:
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Client() { close_now(); }
    bool ok() const { return fd_ >= 0; }
    bool send_all(const std::string &data) {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until `count` bytes came or `timeout_ms` passed.
    std::string read(size_t count, int timeout_ms) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out.size() < count) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[256];
            const ssize_t n = recv(fd_, buf, std::min(sizeof buf, count - out.size()), 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    void close_now() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// zbarimg's readings of a picture, one "TYPE:data" per symbol; the data may
// span lines, so symbols are split on the type prefixes zbarimg writes.
inline std::vector<std::string> zbar_read(const std::string &png, const std::string &extra = "") {
    const std::string cmd = "zbarimg -q " + extra + " '" + png + "' 2>/dev/null";
    std::FILE *pipe = popen(cmd.c_str(), "r");
    std::vector<std::string> out;
    if (!pipe) return out;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    pclose(pipe);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline bool have_zbarimg() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

// What tesseract reads in a picture holding one line of simplified Chinese.
inline std::string tesseract_read_chinese_line(const std::string &png) {
    const std::string cmd = "tesseract '" + png + "' - -l chi_sim --psm 7 2>/dev/null";
    std::FILE *pipe = popen(cmd.c_str(), "r");
    std::string text;
    if (!pipe) return text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    pclose(pipe);
    return text;
}

inline bool have_tesseract_chinese() {
    return std::system("tesseract --list-langs 2>/dev/null | grep -qx chi_sim") == 0;
}

}  // namespace moze::test
