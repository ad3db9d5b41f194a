// The libusb side of the USB backend against USB printers that umockdev
// emulates: sysfs attributes and descriptors for the enumeration, and an
// ioctl handler standing in for usbfs (claim, driver detach and reattach,
// bulk URBs that complete, wait, or are discarded). Run under
// umockdev-wrapper.
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mozelabel/mozelabel.h"
#include "os/os_usb.h"
#include "support/kill_check.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, on the steady clock, so a change of the system time cannot
// upset the timing checks.
long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One emulated device behind its usbfs node.
struct Device {
    // Guards the fields below between the ioctl handler and the test's own threads. fill_in()
    // expects it held; send() and got() take it themselves.
    std::mutex mutex;
    std::string received;                // bytes that came to the bulk OUT endpoint
    std::string to_send;                 // bytes the bulk IN endpoint gives
    bool stall_out = false;              // OUT URBs wait until discarded
    // Compared with the bytes already received before a URB is taken, so the URB that crosses the
    // limit is still accepted whole.
    std::size_t stall_after = SIZE_MAX;  // ... once this many bytes came
    bool driver_bound = true;            // "usblp" holds the interface
    int disconnects = 0, connects = 0, claims = 0, releases = 0;
    // A submitted URB sits in exactly one of these lists or in done, and carries one reference
    // from its submission until it is reaped or the fixture is torn down.
    std::vector<UMockdevIoctlData *> waiting_in, waiting_out;
    std::deque<UMockdevIoctlData *> done;  // URBs ready to be reaped

    usbdevfs_urb *urb(UMockdevIoctlData *data) { return reinterpret_cast<usbdevfs_urb *>(data->data); }

    // Completes one IN URB with what is at hand, and the caller must hold the mutex. Three bytes
    // to send and a 64-byte buffer give actual_length 3 and an empty to_send; with more bytes than
    // room, the rest stays for the next URB.
    void fill_in(UMockdevIoctlData *data) {
        usbdevfs_urb *u = urb(data);
        const int n = std::min<int>(u->buffer_length, static_cast<int>(to_send.size()));
        std::memcpy(u->buffer, to_send.data(), static_cast<std::size_t>(n));
        to_send.erase(0, static_cast<std::size_t>(n));
        u->actual_length = n;
        u->status = 0;
        done.push_back(data);
    }

    void send(const std::string &bytes) {
        std::lock_guard<std::mutex> guard(mutex);
        to_send += bytes;
        // Bytes that arrive while reads are waiting complete the oldest read first. Whatever no
        // waiting read takes stays in to_send, where the next submitted IN URB finds it.
        while (!to_send.empty() && !waiting_in.empty()) {
            fill_in(waiting_in.front());
            // fill_in() has already put this URB in done, so it must leave the waiting list or it
            // would be completed and released twice.
            waiting_in.erase(waiting_in.begin());
        }
    }

    std::string got() {
        std::lock_guard<std::mutex> guard(mutex);
        return received;
    }
};

void complete(UMockdevIoctlClient *client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
}

// Plays the kernel's side of usbfs for one Device. Each request is completed once, with -1 and an
// errno on failure, and TRUE tells umockdev that it was handled. Submitting a URB only queues it:
// it goes to done at once or waits for send() or a discard, and the client learns the outcome by
// reaping. The mutex is held for the whole call.
gboolean handle_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer user_data) {
    auto *device = static_cast<Device *>(user_data);
    std::lock_guard<std::mutex> guard(device->mutex);
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            // Resolving follows the client's pointer and gives a local copy of the structure,
            // which the handler can read and change.
            UMockdevIoctlData *caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
            *reinterpret_cast<std::uint32_t *>(caps->data) = 0;
            complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_GETDRIVER: {
            UMockdevIoctlData *data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_getdriver), nullptr);
            if (!device->driver_bound) {
                // ENODATA is how usbfs says that no kernel driver is bound to the interface.
                complete(client, -1, ENODATA);
                return TRUE;
            }
            std::strcpy(reinterpret_cast<usbdevfs_getdriver *>(data->data)->driver, "usblp");
            complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_IOCTL: {
            UMockdevIoctlData *data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_ioctl), nullptr);
            // This request is an envelope: the real operation is the code inside it. The casts
            // bring the macros to the signed type of that field, so the comparison is between
            // equal types.
            const int code = reinterpret_cast<usbdevfs_ioctl *>(data->data)->ioctl_code;
            if (code == static_cast<int>(USBDEVFS_DISCONNECT)) {
                // GETDRIVER reads the same flag, so a client that asks again after the detach sees
                // the interface as free.
                device->driver_bound = false;
                ++device->disconnects;
            } else if (code == static_cast<int>(USBDEVFS_CONNECT)) {
                device->driver_bound = true;
                ++device->connects;
            }
            complete(client, 0, 0);
            return TRUE;
        }
        // Claim and release only count and succeed whatever the driver state is. Whether the
        // driver was detached is told by disconnects and driver_bound, which the tests check
        // separately.
        case USBDEVFS_CLAIMINTERFACE:
            ++device->claims;
            complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_RELEASEINTERFACE:
            ++device->releases;
            complete(client, 0, 0);
            return TRUE;
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_CLEAR_HALT: complete(client, 0, 0); return TRUE;
        case USBDEVFS_SUBMITURB: {
            UMockdevIoctlData *data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
            usbdevfs_urb *u = device->urb(data);
            // The URB holds a second pointer, to the transfer buffer. It needs resolving too,
            // before u->buffer can be read for OUT or filled for IN.
            umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(u->buffer_length),
                                        nullptr);
            // The URB outlives this ioctl, so it needs a reference of its own; the reap branch or
            // TearDown() drops it.
            g_object_ref(data);
            // The top bit of the endpoint address gives the direction: 0x81 is IN, 0x01 is OUT.
            if (u->endpoint & 0x80) {
                if (device->to_send.empty()) {
                    device->waiting_in.push_back(data);
                } else {
                    device->fill_in(data);
                }
            } else if (device->stall_out || device->received.size() >= device->stall_after) {
                device->waiting_out.push_back(data);
            } else {
                device->received.append(static_cast<const char *>(u->buffer),
                                        static_cast<std::size_t>(u->buffer_length));
                u->actual_length = u->buffer_length;
                u->status = 0;
                device->done.push_back(data);
            }
            // Submission succeeds even for a URB that was left waiting, as it does with usbfs; a
            // stall shows only in that nothing can be reaped.
            complete(client, 0, 0);
            return TRUE;
        }
        case USBDEVFS_DISCARDURB: {
            // The argument is not resolved here, because its value is itself the URB's address in
            // the client, the same address that client_addr holds for each queued URB.
            const gulong address = *reinterpret_cast<gulong *>(arg->data);
            for (auto *list : {&device->waiting_in, &device->waiting_out}) {
                for (auto it = list->begin(); it != list->end(); ++it) {
                    if ((*it)->client_addr != address) continue;
                    // A cancelled URB is not dropped but finished with -ENOENT, the status usbfs
                    // gives an unlinked URB. It moves to done because the client still has to reap
                    // it before the transfer is over.
                    device->urb(*it)->status = -ENOENT;
                    device->urb(*it)->actual_length = 0;
                    device->done.push_back(*it);
                    // Erasing invalidates the iterator, which does no harm only because the branch
                    // returns before the loop moves on.
                    list->erase(it);
                    complete(client, 0, 0);
                    return TRUE;
                }
            }
            // No waiting URB has this address, for example because it completed just before the
            // discard; usbfs answers EINVAL then as well.
            complete(client, -1, EINVAL);
            return TRUE;
        }
        case USBDEVFS_REAPURBNDELAY: {
            if (device->done.empty()) {
                // EAGAIN tells a client that polls without blocking that nothing has finished yet.
                complete(client, -1, EAGAIN);
                return TRUE;
            }
            UMockdevIoctlData *slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void *), nullptr);
            UMockdevIoctlData *data = device->done.front();
            device->done.pop_front();
            // The client passed the address of a pointer variable, and gets back in it the address
            // of its own URB, which is how it tells which transfer has ended. URBs are handed out
            // in the order they finished.
            umockdev_ioctl_data_set_ptr(slot, 0, data);
            complete(client, 0, 0);
            // Balances the reference taken when the URB was submitted.
            g_object_unref(data);
            return TRUE;
        }
        // ENOTTY is the usual answer to an unknown ioctl, so a client can tell a request that is
        // not supported from one that failed.
        default: complete(client, -1, ENOTTY); return TRUE;
    }
}

// Device, configuration, interface and two bulk endpoint descriptors.
std::string descriptors(unsigned vendor, unsigned product, unsigned char interface_class) {
    // The two ids are stored low byte first: vendor 0x046D becomes 0x6D, 0x04.
    const unsigned char bytes[] = {
        18,
        1,
        0x00,
        0x02,
        0,
        0,
        0,
        64,
        static_cast<unsigned char>(vendor & 0xFF),
        static_cast<unsigned char>(vendor >> 8),
        static_cast<unsigned char>(product & 0xFF),
        static_cast<unsigned char>(product >> 8),
        0x00,
        0x01,
        1,
        2,
        3,
        1,
        9,
        2,
        32,
        0,
        1,
        1,
        0,
        0xC0,
        50,
        9,
        4,
        0,
        0,
        2,
        interface_class,
        1,
        2,
        0,
        7,
        5,
        0x01,
        2,
        64,
        0,
        0,
        7,
        5,
        0x81,
        2,
        64,
        0,
        0,
    };
    // The length is given explicitly because the table contains zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// Gives each test a fresh testbed with a root hub; the test then adds its own devices. The fixture
// owns the Device objects and handlers, so the pointers that add() hands out are valid until
// TearDown().
class UsbTestbed : public ::testing::Test {
protected:
    void SetUp() override {
        bed = umockdev_testbed_new();
        // The hub's sysfs path serves as the parent of the other devices. It is a USB device as
        // well, so a full enumeration reports it too.
        hub = add("usb1", nullptr, 1, 1, 0x1D6B, 0x0002, 9);
    }
    void TearDown() override {
        // Handlers and testbed are released before the devices, since the signal connection holds
        // a bare Device pointer that must not be used after the delete.
        for (auto &entry : handlers) g_object_unref(entry);
        if (bed) g_object_unref(bed);
        for (Device *device : devices) {
            // URBs that were never reaped still hold their submission reference, whichever list
            // they ended in.
            for (auto *data : device->done) g_object_unref(data);
            for (auto *data : device->waiting_in) g_object_unref(data);
            for (auto *data : device->waiting_out) g_object_unref(data);
            delete device;
        }
    }

    // Adds a device with one interface of the given class and two bulk
    // endpoints, and a usbfs node whose ioctls the returned Device answers.
    std::string add(const char *name, const char *parent, unsigned bus, unsigned address, unsigned vendor,
                    unsigned product, unsigned char interface_class, Device **device_out = nullptr) {
        // The same numbers are needed in several forms. For bus 1 and address 2 the sysfs
        // attributes are "1\n" and "2\n", the udev properties "1" and "2", and the node is
        // /dev/bus/usb/001/002.
        char node[64], busnum[8], devnum[8], busprop[8], devprop[8];
        std::snprintf(busprop, sizeof busprop, "%u", bus);
        std::snprintf(devprop, sizeof devprop, "%u", address);
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, address);
        std::snprintf(busnum, sizeof busnum, "%u\n", bus);
        std::snprintf(devnum, sizeof devnum, "%u\n", address);
        // Takes two lists, each ended by a null: first the sysfs attributes, then the udev
        // properties. Without the first null the properties would be read as attributes.
        gchar *path = umockdev_testbed_add_device(
            bed, "usb", name, parent, "busnum", busnum, "devnum", devnum, "speed", "480\n", "bConfigurationValue",
            "1\n", nullptr, "DEVTYPE", "usb_device", "DEVNAME", node, "BUSNUM", busprop, "DEVNUM", devprop, nullptr);
        const std::string raw = descriptors(vendor, product, interface_class);
        umockdev_testbed_set_attribute_binary(bed, path, "descriptors",
                                              reinterpret_cast<guint8 *>(const_cast<char *>(raw.data())),
                                              static_cast<gint>(raw.size()));
        // The usbfs node, for the ioctl handler to stand behind.
        gchar *root = umockdev_testbed_get_root_dir(bed);
        // The node path is placed under the testbed's own root directory, so the real /dev is not
        // touched.
        const std::string file = std::string(root) + node;
        g_free(root);
        gchar *folder = g_path_get_dirname(file.c_str());
        g_mkdir_with_parents(folder, 0755);
        g_free(folder);
        g_file_set_contents(file.c_str(), "", 0, nullptr);
        auto *device = new Device;
        // The vector holds pointers, so the address given to the signal handler stays the same
        // when further devices are added.
        devices.push_back(device);
        UMockdevIoctlBase *handler = umockdev_ioctl_base_new();
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(handle_ioctl), device);
        GError *error = nullptr;
        // EXPECT is needed here, because a gtest ASSERT can only be used in a function that
        // returns void.
        EXPECT_TRUE(umockdev_testbed_attach_ioctl(bed, node, handler, &error)) << (error ? error->message : "");
        if (error) g_error_free(error);
        handlers.push_back(handler);
        if (device_out) *device_out = device;
        std::string sysfs(path);
        g_free(path);
        return sysfs;
    }

    UMockdevTestbed *bed = nullptr;
    std::string hub;
    std::vector<Device *> devices;
    std::vector<UMockdevIoctlBase *> handlers;
};

// Gives only lines that end in a newline: "a\nb\n" yields two entries, while text after the last
// newline is dropped.
std::vector<std::string> lines(const char *text) {
    std::vector<std::string> out;
    std::string line;
    for (; *text; ++text) {
        if (*text == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += *text;
        }
    }
    return out;
}

// Adds a printer (class 7), a device of class 3 and one of class 0xFF beside the hub. All four
// must be enumerated, but only the class 7 device carries the "usbprint" service and so appears in
// the list of printers.
TEST_F(UsbTestbed, EnumerationGivesTheWindowsForms) {
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0001, 7);
    add("1-2", hub.c_str(), 1, 3, 0x046D, 0xC077, 3);
    add("1-3", hub.c_str(), 1, 4, 0x1209, 0x0008, 0xFF);
    moze::os::UsbEnumeration found;
    ASSERT_EQ(moze::os::usb_enumerate(&found), 0);
    struct Want {
        const char *id, *location, *path;
        bool printing;
    };
    // Records are looked up by hardware id, so their order does not matter. The port number comes
    // from the sysfs name, "1-2" giving PORT_#2, and the hub, which has no port, gives 0.
    const Want wants[] = {
        {"USB\\VID_1209&PID_0001&REV_0100", "PORT_#1.BUS_#001", "/dev/bus/usb/001/002", true},
        {"USB\\VID_046D&PID_C077&REV_0100", "PORT_#2.BUS_#001", "/dev/bus/usb/001/003", false},
        {"USB\\VID_1209&PID_0008&REV_0100", "PORT_#3.BUS_#001", "/dev/bus/usb/001/004", false},
        {"USB\\VID_1D6B&PID_0002&REV_0100", "PORT_#0.BUS_#001", "/dev/bus/usb/001/001", false},
    };
    ASSERT_EQ(found.devices.size(), 4u);
    for (const Want &want : wants) {
        SCOPED_TRACE(want.id);
        auto it = std::find_if(found.devices.begin(), found.devices.end(), [&](const moze::os::UsbDeviceRecord &r) {
            return std::strcmp(r.hardware_id, want.id) == 0;
        });
        ASSERT_NE(it, found.devices.end());
        EXPECT_STREQ(it->location, want.location);
        EXPECT_STREQ(it->path, want.path);
        EXPECT_EQ(it->service_ok, want.printing);
        if (want.printing) {
            EXPECT_STREQ(it->service, "usbprint");
        }
    }
    char list[256];
    int length = 0;
    ASSERT_EQ(moze_io_list_usb(list, sizeof list, &length, 0), 0);
    EXPECT_STREQ(list, "PORT_#1.BUS_#001\n");
    // Sixteen characters and the newline; the terminating zero is not counted.
    EXPECT_EQ(length, 17);
}

TEST_F(UsbTestbed, ListedLocationSelectsThatPrinter) {
    Device *first = nullptr, *second = nullptr;
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0001, 7, &first);
    // A second hub, so that the next printer has a port chain, "4.2", and not a single number.
    // Being class 9, it must not show up in the list, which therefore has two entries.
    std::string chain = add("1-4", hub.c_str(), 1, 5, 0x05E3, 0x0608, 9);
    add("1-4.2", chain.c_str(), 1, 6, 0x1209, 0x0005, 7, &second);
    char list[256];
    int length = 0;
    ASSERT_EQ(moze_io_list_usb(list, sizeof list, &length, 0), 0);
    const std::vector<std::string> locations = lines(list);
    ASSERT_EQ(locations.size(), 2u);
    for (const std::string &location : locations) {
        SCOPED_TRACE(location);
        Device *expected = location == "PORT_#4.2.BUS_#001" ? second : first;
        moze_io_port *port = nullptr;
        ASSERT_EQ(moze_io_port_creator(&port, ("USB," + location).c_str()), 0);
        ASSERT_EQ(moze_io_open(port), 0);
        // The location is part of the text, so bytes that reached the wrong printer can be
        // recognised there.
        const std::string text = "PRINT 1," + location + "\r\n";
        int written = 0;
        EXPECT_EQ(moze_io_write(port, reinterpret_cast<const unsigned char *>(text.data()), 0,
                                static_cast<int>(text.size()), &written),
                  0);
        EXPECT_EQ(written, static_cast<int>(text.size()));
        EXPECT_EQ(moze_io_port_destroy(port), 0);
        EXPECT_EQ(expected->got(), text);
        EXPECT_EQ((expected == first ? second : first)->got().find(location), std::string::npos);
    }
    // The loop takes any location but this one to mean the first printer, so this confirms that
    // the second was really listed and written to.
    EXPECT_TRUE(second->got().find("PORT_#4.2.BUS_#001") != std::string::npos);
}

TEST_F(UsbTestbed, OpenTakesTheInterfaceFromUsblpAndGivesItBack) {
    Device *printer = nullptr;
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0002, 7, &printer);
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    ASSERT_EQ(moze_io_open(port), 0);
    {
        // The lock lives in its own block because moze_io_close() sends ioctls whose handler takes
        // the same mutex; holding it across that call would block both sides.
        std::lock_guard<std::mutex> guard(printer->mutex);
        EXPECT_EQ(printer->disconnects, 1);
        EXPECT_EQ(printer->claims, 1);
        EXPECT_FALSE(printer->driver_bound);
    }
    EXPECT_EQ(moze_io_close(port), 0);
    {
        std::lock_guard<std::mutex> guard(printer->mutex);
        EXPECT_EQ(printer->releases, 1);
        EXPECT_EQ(printer->connects, 1);
        // Closing has to attach the kernel driver again, or the system would be left without its
        // printer driver.
        EXPECT_TRUE(printer->driver_bound);
    }
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST_F(UsbTestbed, WriteReadAndReadExist) {
    Device *printer = nullptr;
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0003, 7, &printer);
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    ASSERT_EQ(moze_io_open(port), 0);
    // 10,000 bytes go out in 4096-byte chunks, all of them, in order.
    std::string big(10000, '\0');
    // The pattern repeats every 26 bytes, which does not divide 4096, so a lost, repeated or
    // swapped chunk changes the text. The chunks are 4096, 4096 and 1808 bytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 26);
    int written = 0;
    ASSERT_EQ(moze_io_write(port, reinterpret_cast<const unsigned char *>(big.data()), 0, 10000, &written), 0);
    EXPECT_EQ(written, 10000);
    EXPECT_EQ(printer->got(), big);

    // A one-byte read asks for a whole packet; the newest byte is kept.
    printer->send("\x01\x02\x45");
    // The 0xEE bytes show whether the read writes past the one byte it was asked for.
    unsigned char byte[4] = {0, 0xEE, 0xEE, 0xEE};
    int got = -1;
    EXPECT_EQ(moze_io_read(port, byte, 0, 1, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(byte[0], 0x45);
    EXPECT_EQ(byte[1], 0xEE);

    // A read that gets its bytes while it waits.
    std::thread late([&] {
        // The pause lets the read submit its URB first, so that it lands in waiting_in and send()
        // completes it. The explicit length 7 keeps the trailing zero as part of the reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        printer->send(std::string("SN1234\0", 7));
    });
    unsigned char sn[16] = {};
    // The offset 2 applies to the destination, so the text is checked from sn + 2.
    EXPECT_EQ(moze_io_read(port, sn, 2, 7, &got), 0);
    late.join();
    EXPECT_EQ(got, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(sn + 2), 6), "SN1234");

    // These bytes are already there when the read starts, so its URB completes on submission.
    printer->send("ABC");
    unsigned char room[10] = {};
    EXPECT_EQ(moze_io_readexist(port, room, 4, 10, &got), 0);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(room + 4), 3), "ABC");
    const auto start = Clock::now();
    // With nothing to read the call succeeds with zero bytes, but only after a short wait; the
    // bounds below check that it neither returns at once nor hangs.
    EXPECT_EQ(moze_io_readexist(port, room, 0, 10, &got), 0);
    EXPECT_EQ(got, 0);
    EXPECT_GE(ms_since(start), 80);
    EXPECT_LT(ms_since(start), 1000);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST_F(UsbTestbed, TimeoutsCancelTheTransfer) {
    Device *printer = nullptr;
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0004, 7, &printer);
    printer->stall_out = true;
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    ASSERT_EQ(moze_io_open(port), 0);
    // Limits of 300 ms for the transfers. The checks accept anything from 250 ms, to allow for
    // timer rounding, up to 2000 ms for a slow machine.
    ASSERT_EQ(moze_io_set_timeout(port, moze_io_timeout{10, 0, 300, 0, 300, 2000}), 0);
    int count = -1;
    auto start = Clock::now();
    EXPECT_EQ(moze_io_write(port, reinterpret_cast<const unsigned char *>("HELLO"), 0, 5, &count), -322);
    EXPECT_EQ(count, 0);
    EXPECT_GE(ms_since(start), 250);
    EXPECT_LT(ms_since(start), 2000);
    {
        std::lock_guard<std::mutex> guard(printer->mutex);
        // The write must not just give up waiting: a discard moves the URB out of waiting_out,
        // while an abandoned one would remain there.
        EXPECT_TRUE(printer->waiting_out.empty()) << "the stalled request was not discarded";
    }
    unsigned char buffer[8];
    start = Clock::now();
    // Nothing was sent to the host, so the IN URB waits until the limit. The code differs from
    // that of the write, -332 against -322.
    EXPECT_EQ(moze_io_read(port, buffer, 0, 4, &count), -332);
    EXPECT_EQ(count, 0);
    EXPECT_GE(ms_since(start), 250);
    EXPECT_LT(ms_since(start), 2000);
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

TEST_F(UsbTestbed, KillCancelsARunningWrite) {
    Device *printer = nullptr;
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0001, 7, &printer);
    printer->stall_out = true;
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
    ASSERT_EQ(moze_io_open(port), 0);
    // Limits of 20 seconds, so a return within the 3 seconds checked below must come from the kill
    // and not from a timeout.
    ASSERT_EQ(moze_io_set_timeout(port, moze_io_timeout{10, 0, 20000, 0, 20000, 2000}), 0);
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(moze_io_kill(port), 0);
    });
    int count = -1;
    const auto start = Clock::now();
    // A killed write reports success with a count of 0, so callers have to look at the count to
    // see that nothing was sent.
    EXPECT_EQ(moze_io_write(port, reinterpret_cast<const unsigned char *>("HELLO"), 0, 5, &count), 0);
    killer.join();
    EXPECT_EQ(count, 0);
    EXPECT_GE(ms_since(start), 150);
    EXPECT_LT(ms_since(start), 3000);
    // Killed for good: close and open do not clear it.
    EXPECT_EQ(moze_io_close(port), 0);
    ASSERT_EQ(moze_io_open(port), 0);
    // The printer would take bytes again from here on, so the empty got() below shows that the
    // port itself holds them back.
    printer->stall_out = false;
    EXPECT_EQ(moze_io_write(port, reinterpret_cast<const unsigned char *>("HELLO"), 0, 5, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(printer->got(), "");
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

// The USB row of the far-end table (the others are in the kill test): a
// printer that takes the first bytes and then no more, and one that never
// answers a read; each killed once the transfer is under way.
TEST_F(UsbTestbed, KillEndsEveryWaitingTransferAtOnce) {
    Device *printer = nullptr;
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0001, 7, &printer);
    moze::test::TempDir dir;
    // Two callbacks for the kill helpers: the first polls up to 500 times, 10 ms apart, about 5
    // seconds, for the first byte to arrive; the second gives the number of bytes the printer
    // took.
    moze::test::KillFarEnd far{[&] {
                                   for (int i = 0; i < 500; ++i) {
                                       if (!printer->got().empty()) return true;
                                       std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                   }
                                   return false;
                               },
                               [&](std::size_t) { return printer->got().size(); }};
    struct Case {
        const char *name;
        bool read;
        int write_constant;
    };
    const Case cases[] = {
        {"write without limit", false, 0x7FFFFFFF},
        {"write with a long limit", false, 60000},
        {"read waiting for bytes", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> guard(printer->mutex);
            // The cases share one printer, so the bytes of the previous case must go; otherwise
            // the stall limit would already be reached and the count would be wrong.
            printer->received.clear();
            printer->stall_after = 3 * 4096;
        }
        moze_io_port *port = nullptr;
        ASSERT_EQ(moze_io_port_creator(&port, "USB"), 0);
        ASSERT_EQ(moze_io_open(port), 0);
        moze::test::KillOutcome out;
        if (c.read) {
            // No bytes are ever queued for the host, so this read has nothing to end it but the
            // kill or its 60-second limit.
            out = moze::test::kill_read(port, dir.path("trace.txt"), {10, 0, 60000, 0, 60000, 2000});
            EXPECT_EQ(out.count, 0);
        } else {
            out = moze::test::kill_write(port, far, 0, c.write_constant);
            // Three chunks of 4096 were accepted and the fourth was waiting when the kill came, so
            // the count is exactly 12288.
            EXPECT_EQ(out.count, 3 * 4096);
        }
        EXPECT_EQ(out.result, 0);
        EXPECT_LT(out.ms_after_kill, moze::test::kKillBoundMs);
        std::printf("[ killed   ] emulated USB printer, %s: returned %lld ms after the kill, %d bytes\n", c.name,
                    out.ms_after_kill, out.count);
        EXPECT_EQ(moze_io_port_destroy(port), 0);
    }
}

// A device of class 0xFF, opened by the name USB001. Control code 5 reads a flag that is 1 right
// after opening, and code 6 sets it; while it is 0, reads are refused with -7.
TEST_F(UsbTestbed, SpecialDeviceReadGate) {
    Device *special = nullptr;
    add("1-1", hub.c_str(), 1, 2, 0x1209, 0x0008, 0xFF, &special);
    moze_io_port *port = nullptr;
    ASSERT_EQ(moze_io_port_creator(&port, "USB,USB001"), 0);
    ASSERT_EQ(moze_io_open(port), 0);
    unsigned char flag = 0;
    int length = 0;
    ASSERT_EQ(moze_io_control(port, 5, 0, nullptr, 0, &flag, 1, &length), 0);
    EXPECT_EQ(flag, 1);
    const unsigned char off = 0, on = 1;
    ASSERT_EQ(moze_io_control(port, 6, 0, &off, 1, nullptr, 0, nullptr), 0);
    // The byte is sent while reads are off. The refused read must not use it up, since the read
    // after switching on expects this same 'Z'.
    special->send("Z");
    unsigned char byte = 0;
    int got = -1;
    EXPECT_EQ(moze_io_read(port, &byte, 0, 1, &got), -7);
    ASSERT_EQ(moze_io_control(port, 6, 0, &on, 1, nullptr, 0, nullptr), 0);
    EXPECT_EQ(moze_io_read(port, &byte, 0, 1, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(byte, 'Z');
    EXPECT_EQ(moze_io_port_destroy(port), 0);
}

}  // namespace
