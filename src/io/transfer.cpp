#include "io/transfer.h"

#include <algorithm>
#include <cstring>

#include "io/deadline.h"
#include "mozelabel/moze_constants.h"
#include "os/os.h"

namespace moze {
namespace {

constexpr int kReadAttempts = 5;
constexpr int kPollingPauses = 5;
constexpr std::uint32_t kShortestPause = 10;
constexpr std::uint32_t kLongestPause = 100;
// A pause follows only an attempt that came back this quickly.
constexpr std::uint32_t kQuickReturn = 100;
// Time that still counts as "all of the wait used" after a request.
constexpr std::uint32_t kWaitSlack = 10;

// Copies what came into the call's own buffer to the caller's room: all of
// it when it fits, else the newest room bytes.
void deliver(const unsigned char *own, int received, unsigned char *position, int room) {
    const int n = std::min(received, room);
    if (n > 0) std::memcpy(position, own + (received - n), static_cast<std::size_t>(n));
}

}  // namespace

void transfer_pause(moze_io_device *state, std::uint32_t ms) { os::sleep_unless_stopped(ms, &state->stop); }

int transfer_write(moze_io_device *state, const TransferStep &step, const unsigned char *data, int count,
                   int *written) {
    const moze_io_timeout &t = state->timeouts;
    const int send_chunk = state->send_chunk > 0 ? state->send_chunk : kDeviceSendChunk;
    const unsigned char *position = data;
    int remaining = count;
    int total = 0;
    int result = 0;
    bool killed = false;
    // One reading of the clock starts the call's budget and its first
    // chunk's; later readings come only after a request, to judge it.
    std::uint32_t now = os::tick_ms();
    const Deadline whole(transfer_budget(count, t.write_multiplier, t.write_constant), now);
    bool first_chunk = true;

    while (!killed && !DevIsKilled(state) && remaining > 0) {
        const int chunk = std::min(send_chunk, remaining);
        if (!first_chunk) now = os::tick_ms();
        first_chunk = false;
        const Deadline part(transfer_budget(chunk, t.write_multiplier, t.write_constant), now);
        int left = chunk;
        for (;;) {
            const std::uint32_t wait = step.bounded_by_call ? std::min(part.remaining_ms(now), whole.remaining_ms(now))
                                                            : part.remaining_ms(now);
            int moved = 0;
            bool late = false;
            result =
                step.run(state, step.context, true, const_cast<unsigned char *>(position), left, wait, &moved, &late);
            total += moved;
            position += moved;
            remaining -= moved;
            left -= moved;
            if (DevIsKilled(state)) {
                // What the request moved before the kill counts; its own
                // end (a cancel, a cut-off wait) is no failure.
                killed = true;
                result = 0;
                break;
            }
            if (result == 0 && late) result = MOZE_ERR_WRITE_TIMEOUT;
            if (left == 0 || result != 0) break;
            now = os::tick_ms();
            if (part.expired(now) || whole.expired(now)) {
                result = MOZE_ERR_WRITE_TIMEOUT;
                break;
            }
        }
        if (total >= count) {
            result = 0;
            break;
        }
        if (result != 0) break;
    }
    *written = total;
    return result;
}

namespace {

// How many bytes a read of count asks for: the method's smallest request
// when count is below it (into the call's own buffer), else count.
int request_size(int smallest, int count) {
    return count < smallest ? std::min(smallest, kLargestSmallRequest) : count;
}

// Requests: the first waits for the total limit, later ones the read
// interval once data has come, with short pauses while nothing comes.
int read_requests(moze_io_device *state, const TransferStep &step, unsigned char *data, int count, int *received_out) {
    const moze_io_timeout &t = state->timeouts;
    const std::uint32_t total_limit = transfer_budget(count, t.read_multiplier, t.read_constant);
    const std::uint32_t interval = t.read_interval > 0 ? static_cast<std::uint32_t>(t.read_interval) : 0;

    int asked = request_size(state->method->smallest_read, count);
    const bool small = asked != count;
    unsigned char own[kLargestSmallRequest] = {};
    unsigned char *target = small ? own : data;

    int received = 0;
    int result = 0;
    std::uint32_t wait = total_limit;
    bool first = true;
    std::uint32_t elapsed = 0;
    int attempts = 0;
    std::uint32_t tick = os::tick_ms();
    while (!DevIsKilled(state) && attempts < kReadAttempts) {
        ++attempts;
        int n = 0;
        bool late = false;
        const int error = step.run(state, step.context, false, target + received, asked, wait, &n, &late);
        if (DevIsKilled(state)) {
            // What came before the kill counts; the request's own end (a
            // cancel, a cut-off wait) is no failure.
            if (n > 0) received += n;
            result = 0;
            break;
        }
        if (error != 0) {
            result = error;
            break;
        }
        if (n > 0) {
            received += n;
            asked -= n;
        }
        if (received >= count || asked <= 0) {
            result = 0;
            break;
        }
        const std::uint32_t now = os::tick_ms();
        const std::uint32_t delta = now - tick;
        tick = now;
        wait = (static_cast<std::uint64_t>(delta) + kWaitSlack > wait) ? 0 : wait - delta;
        elapsed += delta;
        if ((n == 0 && wait == 0) || elapsed > total_limit || (!first && delta > interval)) {
            result = MOZE_ERR_READ_TIMEOUT;
            break;
        }
        if (delta < kQuickReturn && n == 0 && first && attempts < kReadAttempts) {
            const std::uint32_t pause = wait / static_cast<std::uint32_t>(kReadAttempts - attempts);
            transfer_pause(state, std::min(pause, kLongestPause));
        }
        if (n > 0 && first) {
            first = false;
            wait = interval;
        }
    }
    if (attempts >= kReadAttempts && received < count && result == 0 && !DevIsKilled(state)) {
        result = MOZE_ERR_READ_TIMEOUT;
    }
    if (small) deliver(own, received, data, count);
    *received_out = small ? std::min(received, count) : received;
    return result;
}

// Polling: one byte at a time, with a few short pauses, until the total
// limit passes or the port is killed. A device that cannot tell whether
// data waits reports "no data" as an error, which is no failure here.
int read_polling(moze_io_device *state, const TransferStep &step, unsigned char *position, int count, int *out) {
    const moze_io_timeout &t = state->timeouts;
    const std::uint32_t total_limit = transfer_budget(count, t.read_multiplier, t.read_constant);
    const std::uint32_t pause = std::min(std::max(total_limit, kShortestPause), kLongestPause);
    int received = 0;
    int result = 0;
    std::uint32_t elapsed = 0;
    int pauses = 0;
    std::uint32_t tick = os::tick_ms();
    for (;;) {
        int got = 0;
        bool late = false;
        const int error = step.run(state, step.context, false, position, 1, 0, &got, &late);
        received += got;
        if (received >= count) {
            result = 0;
            break;
        }
        if (DevIsKilled(state)) break;
        // Only a byte that came moves the position: a late byte lands right
        // after the last one, inside the caller's buffer.
        position += got;
        if (error != 0 && !os::file_error_is_no_data(error)) {
            result = error;
            break;
        }
        const std::uint32_t now = os::tick_ms();
        const std::uint32_t delta = now - tick;
        tick = now;
        elapsed += delta;
        if (elapsed > total_limit) {
            result = MOZE_ERR_READ_TIMEOUT;
            break;
        }
        if (delta < kQuickReturn && got == 0 && pauses < kPollingPauses) {
            transfer_pause(state, pause);
            ++pauses;
        }
    }
    *out = received;
    return result;
}

// Once: one request for everything, bounded by the device's own timeouts.
int read_once(moze_io_device *state, const TransferStep &step, unsigned char *data, int count, int *received) {
    bool late = false;
    const int result = step.run(state, step.context, false, data, count, 0, received, &late);
    return DevIsKilled(state) ? 0 : result;
}

}  // namespace

int transfer_read(moze_io_device *state, const TransferStep &step, unsigned char *data, int count, int *received) {
    switch (state->method->read) {
        case DeviceRead::kPolling: return read_polling(state, step, data, count, received);
        case DeviceRead::kOnce: return read_once(state, step, data, count, received);
        case DeviceRead::kRequests: break;
    }
    return read_requests(state, step, data, count, received);
}

int transfer_read_exist(moze_io_device *state, const TransferStep &step, unsigned char *data, int room,
                        std::uint32_t wait_ms, int *received) {
    *received = 0;
    bool late = false;
    if (state->method->read == DeviceRead::kPolling) {
        // What the device has ready, byte by byte, until none comes.
        int result = 0;
        for (int i = 0; i < room; ++i) {
            int got = 0;
            const int error = step.run(state, step.context, false, data, 1, 0, &got, &late);
            if (error != 0) {
                result = os::file_error_is_no_data(error) ? 0 : error;
                break;
            }
            if (got == 0 && *received == 0) break;
            *received += got;
            data += got;
        }
        return DevIsKilled(state) ? 0 : result;
    }
    if (state->method->read == DeviceRead::kOnce) return read_once(state, step, data, room, received);
    if (DevIsKilled(state)) return 0;
    const int asked = request_size(state->method->smallest_read_exist, room);
    const bool small = asked != room;
    unsigned char own[kLargestSmallRequest] = {};
    int n = 0;
    const int result = step.run(state, step.context, false, small ? own : data, asked, wait_ms, &n, &late);
    if (small) deliver(own, n, data, room);
    *received = small ? std::min(n, room) : n;
    return result;
}

}  // namespace moze
