/*
 * Stands in for a real I/O port by filling a port's operation table with functions that work on a
 * FakePort in memory. Each function is handed only the port pointer, so those that log or replay
 * anything first go from it back to the owning object. Scripted results are taken from the front
 * of their queues, so a test must queue them in the order the calls will come.
 */
#include "support/fake_port.h"

#include <algorithm>
#include <cstring>

namespace moze::test {
namespace {

// The cast relies on port being the first member of Slot, so both share one address. It holds only
// for a port that sits inside a Slot.
FakePort *fake(moze_io_port *port) { return reinterpret_cast<FakePort::Slot *>(port)->owner; }

int MOZE_CALL fake_set_uri(moze_io_port *, const char *) { return -7; }
int MOZE_CALL fake_get_uri(moze_io_port *, char *, int, int *) { return -7; }
int MOZE_CALL fake_open(moze_io_port *port) {
    ++fake(port)->open_calls;
    return 0;
}
int MOZE_CALL fake_close(moze_io_port *port) {
    ++fake(port)->close_calls;
    return 0;
}
int MOZE_CALL fake_kill(moze_io_port *) { return 0; }
int MOZE_CALL fake_flush(moze_io_port *) { return 0; }
int MOZE_CALL fake_set_timeout(moze_io_port *, moze_io_timeout) { return 0; }
int MOZE_CALL fake_get_timeout(moze_io_port *, moze_io_timeout *) { return 0; }

int MOZE_CALL fake_write(moze_io_port *port, const unsigned char *buffer, int offset, int count, int *written) {
    FakePort *f = fake(port);
    *written = 0;
    std::string bytes(reinterpret_cast<const char *>(buffer) + offset, static_cast<std::size_t>(count));
    // Logged before the result is looked up, so a write that is scripted to fail still appears
    // here whole.
    f->writes.push_back(bytes);
    int rc = 0;
    if (!f->write_results.empty()) {
        rc = f->write_results.front();
        f->write_results.pop_front();
    }
    int sent = count;
    if (rc != 0) {
        sent = 0;
        if (!f->write_sent_on_failure.empty()) {
            // Only failing writes use up this queue. With count 10, a nonzero code and a queued 4,
            // writes gains ten bytes, wire gains four, and the caller is told 4.
            sent = std::min(count, f->write_sent_on_failure.front());
            f->write_sent_on_failure.pop_front();
        }
    }
    f->wire.append(bytes, 0, static_cast<std::size_t>(sent));
    *written = sent;
    return rc;
}

int MOZE_CALL fake_read(moze_io_port *port, unsigned char *buffer, int offset, int count, int *read) {
    FakePort *f = fake(port);
    f->read_counts.push_back(count);
    // Asking for 8 with 3 bytes left delivers 3 and empties read_data. The bytes are delivered
    // even when read_result is a failure code.
    const std::size_t n = std::min(static_cast<std::size_t>(count), f->read_data.size());
    std::memcpy(buffer + offset, f->read_data.data(), n);
    f->read_data.erase(0, n);
    *read = static_cast<int>(n);
    return f->read_result;
}

int MOZE_CALL fake_readexist(moze_io_port *port, unsigned char *buffer, int offset, int length, int *read) {
    FakePort *f = fake(port);
    ++f->readexist_calls;
    *read = 0;
    int rc = 0;
    if (!f->readexist_results.empty()) {
        rc = f->readexist_results.front();
        f->readexist_results.pop_front();
    }
    // A scripted failure leaves the chunks untouched, so the next successful call still gets the
    // front one.
    if (rc != 0) return rc;
    if (f->readexist_chunks.empty()) return 0;
    std::string &chunk = f->readexist_chunks.front();
    // The room is length minus offset: with offset 2 and length 10 at most 8 bytes fit, and a
    // 12-byte chunk keeps its last 4 for the next call.
    const std::size_t n = std::min(static_cast<std::size_t>(length - offset), chunk.size());
    std::memcpy(buffer + offset, chunk.data(), n);
    chunk.erase(0, n);
    if (chunk.empty()) f->readexist_chunks.pop_front();
    *read = static_cast<int>(n);
    return 0;
}

int MOZE_CALL fake_control(moze_io_port *, int, int, const unsigned char *, int, unsigned char *, int, int *) {
    return -7;
}

}  // namespace

FakePort::FakePort() {
    slot.owner = this;
    moze_io_port &port = slot.port;
    port.signature = 60;
    port.backend = nullptr;
    // The initialisers are positional, so their order must match the members of the operations
    // struct.
    port.operations = {fake_set_uri,     fake_get_uri,     fake_open,  fake_close, fake_kill,      fake_flush,
                       fake_set_timeout, fake_get_timeout, fake_write, fake_read,  fake_readexist, fake_control};
    port.type = 4;
}

std::string FakePort::all_attempts() const {
    std::string all;
    for (const std::string &w : writes) all += w;
    return all;
}

}  // namespace moze::test
