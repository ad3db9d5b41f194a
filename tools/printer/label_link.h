// One printer handle of the SDK while a job prints: the port opened and
// opened again while the printer is away, and each command's bytes sent
// exactly once. A command whose send fails is never repeated: its bytes
// stay queued in the handle and go out with SendPending once the printer
// takes them again, so no label is lost and none prints twice.
#pragma once

#include <functional>
#include <string>

#include "mozelabel/mozelabel.h"

namespace moze_pa {

struct LinkEvents {
    std::function<bool()> stop;                           // the job is canceled or the system stops
    std::function<void(const std::string &why)> waiting;  // the job waits for the printer
    std::function<void(int status)> status;               // a status byte was read (-1: no answer)
    std::function<void()> reachable;                      // the printer took bytes again
};

class LabelLink {
public:
    LabelLink(std::string model, std::string setting, int retry_ms);
    ~LabelLink();
    LabelLink(const LabelLink &) = delete;
    LabelLink &operator=(const LabelLink &) = delete;

    // Makes the handle and opens the port, waiting while the port cannot be
    // opened or the status byte reports a state that cannot print. 0, or
    // the code that stopped it (a wrong model or setting, or a stop).
    int connect(const LinkEvents &events);
    // Runs one command on the handle. 0 once its bytes went out; the
    // command's code when it failed before queueing anything; the last
    // send's code when a stop came while its bytes were still queued.
    int run(const std::function<int(Printer *)> &command, const LinkEvents &events);
    void disconnect();

    Printer *handle() const { return handle_; }

private:
    bool open_port(std::string &why);
    bool pause(const LinkEvents &events, const std::string &why);

    std::string model_, setting_;
    int retry_ms_;
    Printer *handle_ = nullptr;
    bool open_ = false;
};

// Runs one call on a handle and port of its own, opened for it and closed
// after: the call's code, or the code of the create or the open.
int with_own_port(const std::string &model, const std::string &setting, const std::function<int(Printer *)> &call);

// One status query on a port of its own: 0 and the byte, or the code of
// the open or the query.
int query_status(const std::string &model, const std::string &setting, int &status);

// Opens a setting: a print queue for "queue:NAME", else PortOpen's setting.
int open_setting(Printer *handle, const std::string &setting);

// "-322: write timed out" in the library's English words.
std::string describe_code(int code);

}  // namespace moze_pa
