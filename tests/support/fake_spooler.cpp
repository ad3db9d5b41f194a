/*
 * Swaps the library's table of spooler functions for ones that answer from a FakeSpooler's queues
 * and settings. The table's functions have no parameter for the fake, so they reach it through one
 * file-wide pointer, and only one FakeSpooler can be active at a time. An open handle points into
 * the queues vector, so a test must not add or remove queues while one is open. Port text is
 * fetched in two steps: a size query without a buffer, then a read into a block of that size.
 */
#include "fake_spooler.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace moze::test {
namespace {

// Set by the constructor and cleared by the destructor. The functions below use it unchecked, so
// they may run only while a FakeSpooler exists.
FakeSpooler *g_fake = nullptr;

struct Handle {
    const FakeQueue *queue;
};

// The information block starts with a pointer to the port text inside it,
// as the spooler's own record points into its block.
struct Info {
    const char *port;
};

// Names are logged and matched as UTF-8, as the tests write them.
int open_named(const char *name, void **queue) {
    // Logged before the lookup, so failed openings show too. A null name is logged like an empty
    // one, as "open()".
    g_fake->calls.push_back(std::string("open(") + (name ? name : "") + ")");
    for (const FakeQueue &q : g_fake->queues) {
        if (name && q.name == name) {
            *queue = new Handle{&q};
            ++g_fake->open_queues;
            return 0;
        }
    }
    return g_fake->unknown_error;
}

#ifdef _WIN32
std::string utf8_of(const wchar_t *wide) {
    // The length -1 makes the size include the terminator: "ab" gives 3, and the resize below
    // trims the string to 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], size, nullptr, nullptr);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

// The system reads an 8-bit name in the ANSI code page, as the spooler does.
int fake_open(const char *name, void **queue) {
    if (!name) return open_named(nullptr, queue);
    // The name goes from the ANSI code page through UTF-16 to UTF-8, because queue names are held
    // as UTF-8 and compared byte by byte.
    const int size = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name, -1, &wide[0], size);
    return open_named(utf8_of(wide.c_str()).c_str(), queue);
}

int fake_open_wide(const wchar_t *name, void **queue) {
    return open_named(name ? utf8_of(name).c_str() : nullptr, queue);
}
#else
int fake_open(const char *name, void **queue) { return open_named(name, queue); }
#endif

int fake_read_info(void *queue, void *buffer, std::uint32_t size, std::uint32_t *needed) {
    const FakeQueue &q = *static_cast<Handle *>(queue)->queue;
    g_fake->calls.push_back(buffer ? "read" : "size");
    const std::uint32_t need = static_cast<std::uint32_t>(sizeof(Info) + q.port.size() + 1);
    // Written before the checks that can fail, since the size query gets its answer through this
    // value although the call returns an error.
    if (needed) *needed = q.size_query_fails ? 0 : need;
    if (!buffer || size < need) return 122;
    // Reached only with a large enough buffer, so read_error strikes the second step and never the
    // size query.
    if (q.read_error) return q.read_error;
    Info *info = static_cast<Info *>(buffer);
    char *text = static_cast<char *>(buffer) + sizeof(Info);
    std::memcpy(text, q.port.c_str(), q.port.size() + 1);
    // The text lies in the caller's own block, so it lives exactly as long as that block and needs
    // no release of its own.
    info->port = text;
    return 0;
}

const char *fake_info_port(const void *info) { return static_cast<const Info *>(info)->port; }

void fake_close(void *queue) {
    g_fake->calls.push_back("close");
    --g_fake->open_queues;
    delete static_cast<Handle *>(queue);
}

int fake_list(bool (*visit)(const char *, void *), void *context) {
    for (const FakeQueue &q : g_fake->queues) {
        if (!visit(q.name.c_str(), context)) break;
    }
    return 0;
}

void *fake_allocate(std::size_t size) {
    g_fake->calls.push_back("alloc");
    // A refused allocation is logged but not counted, so live_blocks returns to 0 once the blocks
    // really handed out are released.
    if (g_fake->allocation_fails) return nullptr;
    ++g_fake->live_blocks;
    return std::malloc(size);
}

void fake_release(void *block) {
    g_fake->calls.push_back("release");
    --g_fake->live_blocks;
    std::free(block);
}

int fake_list_usb(char *buffer, int size, int *length, int) {
    g_fake->calls.push_back("list_usb");
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    // The cleared buffer keeps its last byte as terminator: a 10-character listing in a buffer of
    // 6 is cut to 5. The size must be at least 1.
    std::strncpy(buffer, g_fake->listing.c_str(), static_cast<std::size_t>(size) - 1);
    if (length) *length = static_cast<int>(std::strlen(buffer));
    return g_fake->listing_result;
}

int fake_com_rate(const char *, int *rate) {
    if (g_fake->com_rate == 0) return 2;
    *rate = g_fake->com_rate;
    return 0;
}

int fake_resolve(const char *host, char *address, int size) {
    return system_port_lookups().resolve_ipv4(host, address, size);
}

}  // namespace

// The current table goes to saved_ in the initialiser, which runs before the body overwrites it;
// saving later would capture the fakes.
FakeSpooler::FakeSpooler() : saved_(spooler_calls()) {
    g_fake = this;
    spooler_calls() = SpoolerCalls{fake_open,
#ifdef _WIN32
                                   fake_open_wide,
#endif
                                   fake_read_info, fake_info_port, fake_close,    fake_list,
                                   fake_allocate,  fake_release,   fake_list_usb, {fake_com_rate, fake_resolve}};
}

FakeSpooler::~FakeSpooler() { g_fake = nullptr; }

}  // namespace moze::test
