// Running the mozelabel tool as a person does: as its own process, with its
// output read back, and the virtual printer's serve verb in the background.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "vprinter_util.h"

namespace moze::test {

inline std::string cli() {
    const char *path = std::getenv("MOZE_CLI");
    return path ? path : "";
}

struct Outcome {
    int status = -1;
    std::string out;
};

// A shell command line run to its end: its exit status and everything it
// wrote to standard output and standard error.
inline Outcome run_line(const std::string &line) {
    Outcome r;
    std::FILE *p = popen((line + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

inline Outcome tool(const std::string &args) { return run_line(cli() + " " + args); }

inline bool contains(const std::vector<std::string> &v, const std::string &s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Starts `mozelabel serve` and reads the port it reports.
class ServeProcess {
public:
    explicit ServeProcess(const std::string &args) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(out[0]);
            const std::string cmd = cli() + " serve " + args;
            execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1) break;
            line += c;
        }
        first_line_ = line;
        const size_t colon = line.find(':'), comma = line.find(',');
        if (colon != std::string::npos && comma != std::string::npos)
            port_ = std::atoi(line.substr(colon + 1, comma - colon - 1).c_str());
    }
    ~ServeProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st;
            waitpid(pid_, &st, 0);
        }
        if (out_ >= 0) close(out_);
    }
    int port() const { return port_; }
    const std::string &first_line() const { return first_line_; }
    // Stops the server and returns its exit status.
    int stop() {
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string first_line_;
};

}  // namespace moze::test
