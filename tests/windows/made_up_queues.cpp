// Linked into a copy of mozelabel.exe, whose own sources come first: queues
// the tool lists and reads through the spooler calls it uses, installed
// before main runs, since Wine's spooler cannot add a queue. One has a
// Chinese name that an English Windows' ANSI code page cannot hold.
#include "support/fake_spooler.h"

namespace {

struct MadeUpQueues : moze::test::FakeSpooler {
    MadeUpQueues() {
        queues = {
            {"\xe6\xa0\x87\xe7\xad\xbe\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba", "IP_10.0.0.5"},  // 标签打印机
            {"Label", "COM2:"},
        };
        com_rate = 19200;
    }
};

MadeUpQueues g_queues;

}  // namespace
