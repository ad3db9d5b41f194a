#include <cstdlib>
#include <cstring>

#include "api/spooler_queue.h"
#include "mozelabel/moze_constants.h"
#include "mozelabel/moze_io_usb.h"
#include "os/os.h"

namespace moze {
namespace {

void *allocate_block(std::size_t size) { return std::malloc(size); }
void release_block(void *block) { std::free(block); }

// The queue opened by its 8-bit or UTF-16 name; the rest does not depend on
// how it was named.
template <typename Char>
int read_named_queue(const Char *name, int (*open)(const Char *, void **), char *port, char *usb_list) {
    const SpoolerCalls &spooler = spooler_calls();
    std::memset(port, 0, kSpoolerTextSize);
    std::memset(usb_list, 0, kSpoolerTextSize);
    if (!name) return MOZE_ERR_PARAMETER;
    void *queue = nullptr;
    if (const int opened = open(name, &queue)) return opened;

    // The size query's own result does not matter: when it fails, the read
    // into a block of the size it gave fails too.
    std::uint32_t needed = 0;
    spooler.read_info(queue, nullptr, 0, &needed);
    void *info = spooler.allocate(needed > 0 ? needed : 1);
    if (!info) {
        spooler.close(queue);
        return MOZE_ERR_NO_BUFFER;
    }
    std::uint32_t again = 0;
    if (const int read = spooler.read_info(queue, info, needed, &again)) {
        spooler.release(info);
        spooler.close(queue);
        return read;
    }
    if (const char *text = spooler.info_port(info)) std::strncpy(port, text, kSpoolerTextSize - 1);
    spooler.release(info);
    spooler.close(queue);

    // The listing goes into a buffer of its own so that the port name survives.
    int length = 0;
    return spooler.list_usb(usb_list, kSpoolerTextSize, &length, 1);
}

}  // namespace

SpoolerCalls &spooler_calls() {
    static SpoolerCalls calls = {
        os::spooler_open,
#ifdef _WIN32
        os::spooler_open_wide,
#endif
        os::spooler_read_info, os::spooler_info_port, os::spooler_close, os::spooler_list,
        allocate_block,        release_block,         moze_io_list_usb,  system_port_lookups(),
    };
    return calls;
}

int read_queue(const char *name, char *port, char *usb_list) {
    return read_named_queue(name, spooler_calls().open, port, usb_list);
}

#ifdef _WIN32
int read_queue(const wchar_t *name, char *port, char *usb_list) {
    return read_named_queue(name, spooler_calls().open_wide, port, usb_list);
}
#endif

int queue_setting(const char *name, char *setting, int size) {
    char port[kSpoolerTextSize];
    char usb_list[kSpoolerTextSize];
    if (const int read = read_queue(name, port, usb_list)) return read;
    return port_to_setting(port, usb_list, spooler_calls().lookups, setting, size);
}

bool unknown_queue(int code) { return os::spooler_is_unknown_queue(code); }

int list_queues(bool (*visit)(const char *name, void *context), void *context) {
    return spooler_calls().list(visit, context);
}

}  // namespace moze
