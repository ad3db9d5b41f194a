// The transfers of the device-file layer: DevWrite, DevRead and
// DevReadExist, each one loop over a step: a synchronous request, a
// cancelable one, or the step the backend put in place while open.
//
// The steps are types of their own, so that the loops are made for each
// and a synchronous write runs from the command to the system call without
// an indirect call of its own: every frame between the two costs a return
// that the processor mispredicts after the call.
#include "io/transfer.h"

#include <algorithm>
#include <cstring>

#include "io/backend.h"
#include "io/deadline.h"
#include "io/device.h"
#include "io/io_module.h"
#include "mozelabel/moze_constants.h"
#include "os/os.h"

namespace moze {
namespace {

constexpr std::uint32_t kReadExistWaitMs = 100;
constexpr int kPollingPauses = 5;
constexpr std::uint32_t kShortestPause = 10;
constexpr std::uint32_t kLongestPause = 100;
// A pause follows only an attempt that came back this quickly.
constexpr std::uint32_t kQuickReturn = 100;
// Time that still counts as "all of the wait used" after a request.
constexpr std::uint32_t kWaitSlack = 10;

// Puts the request (or the thread) in flight where a kill finds it and
// cancels it, in its field of the state. False when the port is already
// killed: the request must not be issued then.
template <typename T>
bool register_active(moze_io_device *state, T moze_io_device::*field, T value) {
    io_lock();
    const bool go = !state->killed;
    if (go) state->*field = value;
    io_unlock();
    return go;
}

// Takes it away again once the request has ended.
template <typename T>
void unregister_active(moze_io_device *state, T moze_io_device::*field, T none) {
    io_lock();
    state->*field = none;
    io_unlock();
}

// A step moves at most length bytes, waits for it at most wait_ms, and ends
// early, with what moved so far, when the port is killed. *moved gets the
// bytes moved; *late is set when the request was cut off because wait_ms
// passed (a late write fails its chunk with -322). It returns 0, a library
// code or the system's code. bounded_by_call: whether a write request waits
// no longer than what is left of the call's budget as well as of its
// chunk's (synchronous requests), or of its chunk's only.

// One synchronous request of the method. The stop flag or a cancel from
// the killing thread ends it early. Where the system cannot cancel a
// thread's request (POSIX) there is no thread to register: the stop flag
// alone ends the request's waits.
class SyncStep {
public:
    explicit SyncStep(moze_io_device *state) : state_(state), thread_(os::thread_ref_open()) {}
    ~SyncStep() { os::thread_ref_close(thread_); }
    SyncStep(const SyncStep &) = delete;
    SyncStep &operator=(const SyncStep &) = delete;
    static constexpr bool bounded_by_call = true;
    bool tries_first() const { return state_->method->write_tries_first && state_->method->write_tries_first(); }

    int operator()(bool writing, unsigned char *data, int length, std::uint32_t wait_ms, int *moved, bool *late) const {
        *moved = 0;
        *late = false;
        const bool registered = thread_ != os::kNoThread;
        if (registered ? !register_active(state_, &moze_io_device::active_thread, thread_) : DevIsKilled(state_)) {
            return 0;
        }
        const auto n = static_cast<std::uint32_t>(length);
        std::uint32_t got = 0;
        const int result = writing ? state_->method->sync_write(state_, data, n, &got, wait_ms)
                                   : state_->method->sync_read(state_, data, n, &got);
        if (registered) unregister_active(state_, &moze_io_device::active_thread, os::kNoThread);
        *moved = static_cast<int>(got);
        return result;
    }

private:
    moze_io_device *state_;
    os::ThreadRef thread_;
};

// One cancelable request on the call's one request record; late when it
// was cancelled because wait_ms passed.
class CancelableStep {
public:
    explicit CancelableStep(moze_io_device *state) : state_(state), error_(os::file_request_create(&request_)) {
        if (os::is_out_of_memory(error_)) error_ = MOZE_ERR_NO_MEMORY;
    }
    ~CancelableStep() {
        if (error_ == 0) os::file_request_destroy(request_);
    }
    CancelableStep(const CancelableStep &) = delete;
    CancelableStep &operator=(const CancelableStep &) = delete;
    static constexpr bool bounded_by_call = false;
    // A request of wait 0 would be cancelled, not tried.
    static bool tries_first() { return false; }
    int error() const { return error_; }

    int operator()(bool writing, unsigned char *data, int length, std::uint32_t wait_ms, int *moved, bool *late) const {
        *moved = 0;
        *late = false;
        os::file_request_reset(request_);
        if (!register_active(state_, &moze_io_device::active_request, request_)) return 0;
        const int timeout = static_cast<int>(std::min<std::uint32_t>(wait_ms, 0x7FFFFFFF));
        const int result = writing ? DoCancelableWrite(state_->handle, data, length, moved, request_, timeout, late)
                                   : DoCancelableRead(state_->handle, data, length, moved, request_, timeout, late);
        unregister_active<os::FileRequest *>(state_, &moze_io_device::active_request, nullptr);
        return result;
    }

private:
    moze_io_device *state_;
    os::FileRequest *request_ = nullptr;
    int error_;
};

// The backend's own step, while it has put one in place.
struct OwnStep {
    moze_io_device *state;
    const TransferStep &step;
    bool bounded_by_call;
    static bool tries_first() { return false; }
    int operator()(bool writing, unsigned char *data, int length, std::uint32_t wait_ms, int *moved, bool *late) const {
        return step.run(state, step.context, writing, data, length, wait_ms, moved, late);
    }
};

// Runs a transfer over the step the device moves bytes by now: the
// backend's own while it has put one in place, else a cancelable or a
// synchronous request as the method says.
template <typename Transfer>
int over_step(moze_io_device *state, Transfer transfer) {
    if (state->own_step) return transfer(OwnStep{state, *state->own_step, state->own_step->bounded_by_call});
    if (state->method->cancelable) {
        const CancelableStep step(state);
        if (step.error() != 0) return step.error();
        return transfer(step);
    }
    const SyncStep step(state);
    return transfer(step);
}

// Copies what came into the call's own buffer to the caller's room: all of
// it when it fits, else the newest room bytes.
void deliver(const unsigned char *own, int received, unsigned char *position, int room) {
    const int n = std::min(received, room);
    if (n > 0) std::memcpy(position, own + (received - n), static_cast<std::size_t>(n));
}

// Pauses ms, or less when the port is killed meanwhile.
void transfer_pause(moze_io_device *state, std::uint32_t ms) { os::sleep_unless_stopped(ms, &state->stop); }

// Writes count bytes at data in chunks of the port's send chunk, each under
// its own budget (chunk x write multiplier + write constant) and the whole
// call under count x write multiplier + write constant. 0 when all went out
// or a kill stopped it; -322 when a budget passed or a request was late;
// else the step's code. *written holds the bytes that went out either way.
template <typename Step>
int transfer_write(moze_io_device *state, const Step &step, const unsigned char *data, int count, int *written) {
    const moze_io_timeout &t = state->timeouts;
    const int send_chunk = state->send_chunk > 0 ? state->send_chunk : kDeviceSendChunk;
    const std::uint32_t whole_budget = transfer_budget(count, t.write_multiplier, t.write_constant);
    const unsigned char *position = data;
    int remaining = count;
    int total = 0;
    int result = 0;
    bool killed = false;
    // One reading of the clock starts the call's budget and its first
    // chunk's; later readings come only after a request, to judge it. A step
    // whose first request can be a try makes it before that reading, which
    // then comes only when the try did not take everything: the try waited
    // for nothing, so the budgets lose nothing by starting after it.
    bool trying = step.tries_first();
    std::uint32_t now = trying ? 0 : os::tick_ms();
    Deadline whole(whole_budget, now);
    bool first_chunk = true;

    while (!killed && !DevIsKilled(state) && remaining > 0) {
        const int chunk = std::min(send_chunk, remaining);
        const std::uint32_t chunk_budget = transfer_budget(chunk, t.write_multiplier, t.write_constant);
        if (!first_chunk) now = os::tick_ms();
        if (!first_chunk && trying) {
            // The try took the whole first chunk: the call's budget starts now.
            trying = false;
            whole = Deadline(whole_budget, now);
        }
        first_chunk = false;
        Deadline part(chunk_budget, now);
        int left = chunk;
        for (;;) {
            const std::uint32_t wait = trying ? 0
                                       : step.bounded_by_call
                                           ? std::min(part.remaining_ms(now), whole.remaining_ms(now))
                                           : part.remaining_ms(now);
            int moved = 0;
            bool late = false;
            result = step(true, const_cast<unsigned char *>(position), left, wait, &moved, &late);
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
            if (trying) {
                // The device did not take the whole chunk at once: the
                // budgets start now, and the requests wait from here on.
                trying = false;
                whole = Deadline(whole_budget, now);
                part = Deadline(chunk_budget, now);
                continue;
            }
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

// How many bytes a read of count asks for: the method's smallest request
// when count is below it (into the call's own buffer), else count.
int request_size(int smallest, int count) {
    return count < smallest ? std::min(smallest, kLargestSmallRequest) : count;
}

// What one read asks of the read loop, drawn from the method's way of
// reading and the call: a read of count bytes, or a readexist of what has
// arrived.
struct ReadPlan {
    int count;           // the bytes wanted
    int smallest;        // the method's smallest request for the call
    bool one_byte;       // requests of one byte; "no data" is nothing
    int most_requests;   // 0: until the total limit passes
    std::uint32_t wait;  // the first request's wait
    bool waits;          // later ones: what is left of it, the interval once data came
    std::uint32_t interval;
    bool timed;  // the total limit (and, for waiting requests, the interval) end the read with -332
    std::uint32_t total_limit;
    std::uint32_t pause;  // after a quick empty answer, for requests that do not wait
    bool empty_ends;      // an empty answer ends the read
};

// The one read loop. A read below the plan's smallest request asks for that
// many into a buffer of the call's own and keeps the newest count. What
// came before a kill counts, and the read then ends with 0 (the request's
// own end, a cancel or a cut-off wait, is no failure). *received_out is
// what was stored.
template <typename Step>
int read_loop(moze_io_device *state, const Step &step, unsigned char *data, const ReadPlan &plan, int *received_out) {
    const int count = plan.count;
    int asked = request_size(plan.smallest, count);
    const bool small = asked != count;
    unsigned char own[kLargestSmallRequest] = {};
    unsigned char *target = small ? own : data;

    int received = 0;
    int result = 0;
    int attempts = 0;
    int pauses = 0;
    bool first = true;
    std::uint32_t wait = plan.wait;
    std::uint32_t elapsed = 0;
    std::uint32_t tick = plan.timed ? os::tick_ms() : 0;
    for (;;) {
        if (DevIsKilled(state)) break;
        if (plan.most_requests > 0 && attempts >= plan.most_requests) {
            if (plan.timed) result = MOZE_ERR_READ_TIMEOUT;
            break;
        }
        ++attempts;
        int n = 0;
        bool late = false;
        const int error = step(false, target + received, plan.one_byte ? 1 : asked, wait, &n, &late);
        if (n > 0) {
            received += n;
            asked -= n;
        }
        if (DevIsKilled(state) || received >= count || asked <= 0) break;
        const bool no_data = plan.one_byte && error != 0 && os::file_error_is_no_data(error);
        if (error != 0 && !no_data) {
            result = error;
            break;
        }
        const bool empty = n <= 0;
        if (plan.empty_ends && empty) break;
        if (!plan.timed) continue;

        const std::uint32_t now = os::tick_ms();
        const std::uint32_t delta = now - tick;
        tick = now;
        elapsed += delta;
        if (plan.waits) wait = (static_cast<std::uint64_t>(delta) + kWaitSlack > wait) ? 0 : wait - delta;
        const bool out_of_time =
            elapsed > plan.total_limit || (plan.waits && ((empty && wait == 0) || (!first && delta > plan.interval)));
        if (out_of_time) {
            result = MOZE_ERR_READ_TIMEOUT;
            break;
        }
        if (delta < kQuickReturn && empty) {
            // Waiting requests pause while nothing has come, for a share of
            // what is left of the wait; others a few times, for a fixed while.
            if (plan.waits && first && attempts < plan.most_requests) {
                const std::uint32_t share = wait / static_cast<std::uint32_t>(plan.most_requests - attempts);
                transfer_pause(state, std::min(share, kLongestPause));
            } else if (!plan.waits && pauses < kPollingPauses) {
                transfer_pause(state, plan.pause);
                ++pauses;
            }
        }
        if (plan.waits && !empty && first) {
            first = false;
            wait = plan.interval;
        }
    }
    if (small) deliver(own, received, data, count);
    *received_out = small ? std::min(received, count) : received;
    return result;
}

// Reads count bytes the device's way (ReadWay), under a total limit of
// count x read multiplier + read constant and, for waiting requests, the
// read interval once data has come. 0, -332 when the limits passed, 0 with
// what came when killed, or the step's code.
template <typename Step>
int transfer_read(moze_io_device *state, const Step &step, unsigned char *data, int count, int *received) {
    const moze_io_timeout &t = state->timeouts;
    const ReadWay &way = state->method->read;
    ReadPlan plan{};
    plan.count = count;
    plan.smallest = state->method->smallest_read;
    plan.one_byte = way.one_byte;
    plan.most_requests = way.most_requests;
    plan.timed = way.timed;
    plan.total_limit = transfer_budget(count, t.read_multiplier, t.read_constant);
    plan.waits = way.waits;
    plan.wait = way.waits ? plan.total_limit : 0;
    plan.interval = t.read_interval > 0 ? static_cast<std::uint32_t>(t.read_interval) : 0;
    plan.pause = std::min(std::max(plan.total_limit, kShortestPause), kLongestPause);
    plan.empty_ends = false;
    return read_loop(state, step, data, plan, received);
}

// One read of what has arrived, at most room bytes, without the layer's
// limits: one request, waited for at most wait_ms where the way's requests
// wait; byte by byte until none comes for devices read a byte at a time.
// A killed port reads nothing.
template <typename Step>
int transfer_read_exist(moze_io_device *state, const Step &step, unsigned char *data, int room, std::uint32_t wait_ms,
                        int *received) {
    const ReadWay &way = state->method->read;
    ReadPlan plan{};
    plan.count = room;
    plan.smallest = state->method->smallest_read_exist;
    plan.one_byte = way.one_byte;
    plan.most_requests = way.one_byte ? room : 1;
    plan.wait = way.waits ? wait_ms : 0;
    plan.timed = false;
    plan.empty_ends = true;
    return read_loop(state, step, data, plan, received);
}

}  // namespace
}  // namespace moze

int DevWrite(moze_io_device *state, const unsigned char *buffer, int offset, int count, int *written) {
    moze::os::set_last_error(0);
    const int check = moze::device_check(state);
    if (check != 0) return check;
    if (moze::bad_transfer(buffer, offset, count)) return MOZE_ERR_PARAMETER;
    const unsigned char *position = count > 0 ? buffer + offset : nullptr;
    int total = 0;
    int result = 0;
    if (count > 0) {
        result = moze::over_step(
            state, [&](const auto &step) { return moze::transfer_write(state, step, position, count, &total); });
    }
    if (written) *written = total;
    return result;
}

int DevRead(moze_io_device *state, unsigned char *buffer, int offset, int count, int *read) {
    const int check = moze::device_check(state);
    if (check != 0) return check;
    if (moze::bad_transfer(buffer, offset, count)) return MOZE_ERR_PARAMETER;
    moze::os::set_last_error(0);
    int received = 0;
    int result = 0;
    if (count > 0) {
        unsigned char *position = buffer + offset;
        result = moze::over_step(
            state, [&](const auto &step) { return moze::transfer_read(state, step, position, count, &received); });
    }
    if (read) *read = received;
    return result;
}

int DevReadExist(moze_io_device *state, unsigned char *buffer, int offset, int length, int *read) {
    moze::os::set_last_error(0);
    const int check = moze::device_check(state);
    if (check != 0) return check;
    if (moze::bad_room(buffer, offset, length)) return MOZE_ERR_PARAMETER;
    const int room = length - offset;
    int received = 0;
    int result = 0;
    if (room > 0) {
        unsigned char *position = buffer + offset;
        result = moze::over_step(state, [&](const auto &step) {
            return moze::transfer_read_exist(state, step, position, room, moze::kReadExistWaitMs, &received);
        });
    }
    if (read) *read = received;
    return result;
}
