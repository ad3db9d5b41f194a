// The virtual printer's TCP side: listens on an IPv4 address and serves one
// connection after another, answering queries as they arrive.
#pragma once

#include <string>
#include <thread>

#include "mozex/mozex.h"
#include "vprinter/vprinter.h"

namespace moze_vp {

class Server {
public:
    explicit Server(VirtualPrinter &printer);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds host:port (port 0 picks a free one). Returns an error text,
    // empty on success.
    std::string listen(const std::string &host, int port);
    int port() const { return port_; }
    // Serves until stop(); start() runs the same on a thread of its own.
    void run();
    void start();
    // Safe from any thread and from a signal handler; a wait notices it
    // within moze::os::kStopSliceMs.
    void stop();
    void join();
    // A connection idle this long is closed when another sender is waiting.
    void set_handover_ms(int ms) { handover_ms_ = ms; }

private:
    bool serve_connection(moze::os::Socket s);
    VirtualPrinter &printer_;
    bool net_started_ = false;
    moze::os::Socket listen_socket_ = moze::os::kNoSocket;
    moze::os::StopFlag stop_;
    int port_ = 0;
    int handover_ms_ = 10000;
    std::thread thread_;
};

// Splits "ADDR:PORT", ":PORT" or "PORT" (address 127.0.0.1). False if malformed.
bool parse_listen(const std::string &text, std::string &host, int &port);

}  // namespace moze_vp
