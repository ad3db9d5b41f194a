// Ctrl-C typed at a terminal, as a person stops the tool: render and serve
// finish the image they are drawing and stop; send stops after the piece it
// is writing and says how much went out; a second Ctrl-C quits at once.
#include <pty.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fstream>

#include "cli_util.h"

namespace {

using namespace moze::test;

// The tool on a pseudo-terminal of its own, whose Ctrl-C the terminal turns
// into SIGINT for it.
class Terminal {
public:
    explicit Terminal(const std::vector<std::string> &args) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            std::vector<char *> argv;
            const std::string tool = cli();
            argv.push_back(const_cast<char *>(tool.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    void type(const std::string &keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
    // Reads the screen until `text` shows, the program ends, or the bound.
    bool wait_for(const std::string &text, int bound_ms = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
        while (screen_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !read_some(200)) return false;
        }
        return true;
    }
    // The exit status once the program has ended (reading what is left).
    int wait_exit(int bound_ms = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
        while (read_some(200) && std::chrono::steady_clock::now() < end) {
        }
        int st = 0;
        if (waitpid(pid_, &st, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    const std::string &screen() const { return screen_; }
    pid_t pid() const { return pid_; }

private:
    // False once the terminal has closed (the program ended).
    bool read_some(int ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) < 0) return false;
        if (!(p.revents & (POLLIN | POLLHUP))) return true;
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        screen_.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
};

// A label job whose PRINT asks for many images: long enough to be stopped.
std::string long_job() {
    return "SIZE 100 mm,100 mm\r\nCLS\r\nBOX 10,10,790,790,4\r\n"
           "TEXT 40,40,\"5\",0,1,1,\"one of many\"\r\nPRINT 1,5000\r\n";
}

size_t count_labels(const std::string &dir) {
    size_t n = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".png") ++n;
    return n;
}

// The number that follows `prefix` on the screen, or -1.
long long number_after(const std::string &screen, const std::string &prefix) {
    const size_t at = screen.find(prefix);
    return at == std::string::npos ? -1 : std::atoll(screen.c_str() + at + prefix.size());
}

TEST(VprinterInterrupt, RenderStopsAfterTheCurrentImage) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    const std::string job = dir.root() + "/long.prn", out = dir.root() + "/out";
    std::ofstream(job, std::ios::binary) << long_job();
    Terminal t({"render", job, "--out", out, "--max-images", "5000"});
    ASSERT_TRUE(t.wait_for("label 2: ")) << t.screen();
    t.type("\x03");
    EXPECT_EQ(t.wait_exit(), 130) << t.screen();
    EXPECT_NE(t.screen().find("mozelabel render: stopping after the current image; Ctrl-C again to quit now"),
              std::string::npos)
        << t.screen();
    const long long stopped = number_after(t.screen(), "PRINT 1,5000: stopped after ");
    EXPECT_GE(stopped, 2) << t.screen();
    EXPECT_LT(stopped, 5000);
    EXPECT_NE(t.screen().find("interrupted: " + std::to_string(stopped) + " labels"), std::string::npos) << t.screen();
    // Every image that was begun was finished: as many files, the last one whole.
    EXPECT_EQ(count_labels(out), static_cast<size_t>(stopped));
    char last[32];
    std::snprintf(last, sizeof last, "/label-%06lld.png", stopped);
    moze_vp::Canvas img;
    EXPECT_EQ(moze_vp::read_png(out + last, img), "");
    EXPECT_TRUE(img.black(12, 12));
}

TEST(VprinterInterrupt, ServeStopsAfterTheCurrentImage) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    const std::string out = dir.root() + "/out";
    Terminal t({"serve", "--listen", "127.0.0.1:0", "--out", out, "--max-images", "5000"});
    ASSERT_TRUE(t.wait_for(", labels go to ")) << t.screen();
    const int port = static_cast<int>(number_after(t.screen(), "listening on 127.0.0.1:"));
    ASSERT_GT(port, 0) << t.screen();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const std::string job = long_job();
    ASSERT_EQ(send(fd, job.data(), job.size(), MSG_NOSIGNAL), ssize_t(job.size()));
    ASSERT_TRUE(t.wait_for("label 2: ")) << t.screen();
    t.type("\x03");
    EXPECT_EQ(t.wait_exit(), 0) << t.screen();
    close(fd);
    EXPECT_NE(t.screen().find("mozelabel serve: stopping after the current image; Ctrl-C again to quit now"),
              std::string::npos)
        << t.screen();
    const long long stopped = number_after(t.screen(), "PRINT 1,5000: stopped after ");
    EXPECT_GE(stopped, 2) << t.screen();
    EXPECT_LT(stopped, 5000);
    EXPECT_NE(t.screen().find("stopped after " + std::to_string(stopped) + " labels"), std::string::npos) << t.screen();
    EXPECT_EQ(count_labels(out), static_cast<size_t>(stopped));
}

// A far end that takes what it is told to and then stops reading, so that
// the sender's write waits.
class SlowReceiver {
public:
    SlowReceiver() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        listen(listen_, 1);
        socklen_t len = sizeof addr;
        getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] {
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            char buf[65536];
            for (;;) {
                if (received_ >= allowed_) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    cv_.wait(lock, [this] { return drain_.load(); });
                }
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                received_ += n;
            }
            close(fd);
            done_ = true;
        });
    }
    ~SlowReceiver() {
        drain();
        shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listen_);
    }
    int port() const { return port_; }
    long long received() const { return received_; }
    bool has(long long n) const { return received_ >= n; }
    // Reads everything from now on, to the end.
    void drain() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            drain_ = true;
        }
        cv_.notify_all();
    }
    bool done() const { return done_; }

private:
    int listen_ = -1, port_ = 0;
    const long long allowed_ = 256 * 1024;
    std::atomic<long long> received_{0};
    std::atomic<bool> drain_{false}, done_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
};

// Whether the process sleeps in the kernel: its write is waiting.
bool sleeping(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'S';
}

std::string big_file(const TempDir &dir, size_t size) {
    const std::string path = dir.root() + "/big.prn";
    std::ofstream f(path, std::ios::binary);
    const std::string line = "CLS\r\n";
    for (size_t n = 0; n < size; n += line.size()) f << line;
    return path;
}

// Waits, within a bound, for the receiver to have stopped taking bytes and
// the sender to be waiting in its write.
bool sender_waits(const SlowReceiver &rx, const Terminal &t) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (rx.has(256 * 1024) && sleeping(t.pid())) return true;
        std::this_thread::yield();
    }
    return false;
}

TEST(VprinterInterrupt, SendSaysHowManyBytesWentOutBeforeItStops) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    const std::string file = big_file(dir, 64u << 20);
    const size_t size = std::filesystem::file_size(file);
    SlowReceiver rx;
    Terminal t({"send", "--port", "NET,127.0.0.1," + std::to_string(rx.port()), file});
    ASSERT_TRUE(sender_waits(rx, t)) << t.screen();
    t.type("\x03");
    ASSERT_TRUE(t.wait_for("Ctrl-C again to quit now")) << t.screen();
    rx.drain();  // the piece being written goes out; then send stops
    EXPECT_EQ(t.wait_exit(), 130) << t.screen();
    const long long sent = number_after(t.screen(), "mozelabel send: interrupted after ");
    EXPECT_GT(sent, 0) << t.screen();
    EXPECT_LT(sent, static_cast<long long>(size));
    EXPECT_NE(t.screen().find(" of " + std::to_string(size) + " bytes had gone out"), std::string::npos) << t.screen();
    // What the far end got is what send says went out.
    for (int i = 0; i < 3000 && !rx.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(rx.received(), sent);
}

TEST(VprinterInterrupt, SecondCtrlCQuitsAtOnce) {
    ASSERT_FALSE(cli().empty());
    TempDir dir;
    const std::string file = big_file(dir, 64u << 20);
    SlowReceiver rx;
    Terminal t({"send", "--port", "NET,127.0.0.1," + std::to_string(rx.port()), file});
    ASSERT_TRUE(sender_waits(rx, t)) << t.screen();
    t.type("\x03");
    ASSERT_TRUE(t.wait_for("Ctrl-C again to quit now")) << t.screen();
    t.type("\x03");  // the write still waits: only the second Ctrl-C ends it
    EXPECT_EQ(t.wait_exit(), 130) << t.screen();
    const long long sent = number_after(t.screen(), "mozelabel send: quit after ");
    EXPECT_GE(sent, 0) << t.screen();
    EXPECT_NE(t.screen().find(" bytes had gone out"), std::string::npos) << t.screen();
    EXPECT_EQ(t.screen().find("interrupted after"), std::string::npos) << t.screen();
}

}  // namespace
