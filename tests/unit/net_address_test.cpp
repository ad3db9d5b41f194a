// What a network port's "ip" and "port" options may be, and how an address
// becomes the one connected to. No name here is ever sent to a resolver of
// the system: names go to a replaced resolver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "io/net_address.h"
#include "support/saved_calls.h"

namespace moze {
namespace {

std::uint32_t address_of(unsigned a, unsigned b, unsigned c, unsigned d) {
    // The four bytes are laid down in the order they are written, which is network order, and
    // copied as they stand. The expected value is therefore right on hosts of either byte order.
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

TEST(NetPortValue, DecimalFrom1To65535Only) {
    struct Case {
        const char *text;
        int value;
    };
    // The text is taken whole or not at all: no sign, space, hex prefix or leading zero.
    // 4294967297 is 2^32 + 1 and would pass as port 1 if it were cut to 32 bits.
    const Case cases[] = {
        {"1", 1},       {"9100", 9100}, {"65535", 65535}, {"0", -1},   {"65536", -1},      {"99999", -1},
        {"100000", -1}, {"-5", -1},     {"+5", -1},       {"abc", -1}, {"", -1},           {"12ab", -1},
        {" 42", -1},    {"42 ", -1},    {"0x238C", -1},   {"010", -1}, {"4294967297", -1}, {nullptr, -1},
    };
    for (const Case &c : cases) EXPECT_EQ(net_port_value(c.text), c.value) << (c.text ? c.text : "(null)");
}

const std::string kLabel64Text(64, 'a');
// Points into kLabel64Text, which must stay declared above it: objects at namespace scope in one
// file are initialized in order of declaration.
const char *const kLabel64 = kLabel64Text.c_str();

TEST(NetAddressKind, LiteralsNamesAndNeither) {
    struct Case {
        const char *text;
        NetAddressKind kind;
        std::uint32_t literal;
    };
    const auto L = NetAddressKind::kLiteral, N = NetAddressKind::kName, X = NetAddressKind::kInvalid;
    // Text whose last part is all digits is never a name here: 12345, 10.0.0 and 0x7f.0.0.1 are
    // refused, while 1abc and 10.0.0.com are names. A name may end in a dot, but may not have an
    // empty part or one that starts or ends with a hyphen.
    const Case cases[] = {
        {"192.168.1.100", L, address_of(192, 168, 1, 100)},
        {"127.0.0.1", L, address_of(127, 0, 0, 1)},
        {"0.0.0.0", L, 0},
        {"255.255.255.255", L, address_of(255, 255, 255, 255)},
        {"10.0.0.5", L, address_of(10, 0, 0, 5)},
        {"localhost", N, 0},
        {"printer-3.example.org", N, 0},
        {"Printer_1", N, 0},
        {"label.printer.", N, 0},
        {"1abc", N, 0},
        {"10.0.0.com", N, 0},
        {"999.1.1.1", X, 0},
        {"256.0.0.1", X, 0},
        {"10.0.0", X, 0},
        {"10.0.0.5.6", X, 0},
        {"010.0.0.1", X, 0},  // inet_addr would read 8.0.0.1
        {"0x7f.0.0.1", X, 0},
        {"1.2.3.04", X, 0},
        {"", X, 0},
        {"a b", X, 0},
        {"a..b", X, 0},
        {".a", X, 0},
        {"-printer", X, 0},
        {"printer-", X, 0},
        {"printer.-x", X, 0},
        {"print:er", X, 0},
        {"12345", X, 0},
        {kLabel64, X, 0},
        {nullptr, X, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        std::uint32_t literal = 0;
        EXPECT_EQ(net_address_kind(c.text, &literal), c.kind);
        // The number is compared for literals only; the zeros in the other rows are fillers.
        if (c.kind == L) {
            EXPECT_EQ(literal, c.literal);
        }
    }
    // Three parts of 63, one of 61 and three dots make 253 characters. One more d gives a last
    // part of 62, still short enough by itself, so it is the total of 254 that is refused.
    const std::string longest =
        std::string(63, 'a') + "." + std::string(63, 'b') + "." + std::string(63, 'c') + "." + std::string(61, 'd');
    EXPECT_EQ(net_address_kind(longest.c_str(), nullptr), N);
    EXPECT_EQ(net_address_kind((longest + "d").c_str(), nullptr), X);
}

TEST(NetCheckOptions, NamesTheOptionThatIsWrong) {
    // Not null at the start, so the first call has to clear it on success.
    const char *bad = "unset";
    EXPECT_EQ(net_check_options("10.0.0.5", "6101", &bad), 0);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(net_check_options("localhost", nullptr, &bad), 0);  // no port option: 9100
    EXPECT_EQ(net_check_options("10.0.0.5", "99999", &bad), -301);
    EXPECT_STREQ(bad, "port");
    EXPECT_EQ(net_check_options("999.1.1.1", "9100", &bad), -353);
    EXPECT_STREQ(bad, "ip");
    EXPECT_EQ(net_check_options("", "abc", &bad), -353);  // the address is looked at first
    EXPECT_STREQ(bad, "ip");
}

// A resolver that knows one name, and counts what it is asked.
int g_asked = 0;
std::string g_last;
// For an unknown name it returns nonzero and leaves the address alone, so a change seen by the
// caller would come from net_resolve.
int test_resolver(const char *name, std::uint32_t *address) {
    ++g_asked;
    g_last = name;
    if (std::strcmp(name, "printer.test") != 0) return 1;
    *address = address_of(127, 0, 0, 1);
    return 0;
}

class ReplacedResolver : public ::testing::Test {
protected:
    void SetUp() override {
        g_asked = 0;
        net_calls().resolve_ipv4 = test_resolver;
    }

private:
    // A member is built before SetUp runs, so it sees the calls as they were before test_resolver
    // goes in.
    test::SavedCalls<NetCalls> saved_{net_calls()};
};

TEST_F(ReplacedResolver, LiteralsAreNotLookedUpAndNamesAre) {
    std::uint32_t address = 0;
    EXPECT_EQ(net_resolve("192.168.1.100", &address), 0);
    EXPECT_EQ(address, address_of(192, 168, 1, 100));
    EXPECT_EQ(g_asked, 0);

    address = 0;
    EXPECT_EQ(net_resolve("printer.test", &address), 0);
    EXPECT_EQ(address, address_of(127, 0, 0, 1));
    EXPECT_EQ(g_asked, 1);

    // A failed lookup must leave this 77 in place. Its code, -354, is distinct from the -353 for
    // text that is no address or name at all.
    address = 77;
    EXPECT_EQ(net_resolve("nowhere.test", &address), -354);
    EXPECT_EQ(g_last, "nowhere.test");
    EXPECT_EQ(address, 77u);

    EXPECT_EQ(net_resolve("999.1.1.1", &address), -353);
    EXPECT_EQ(net_resolve("", &address), -353);
    EXPECT_EQ(g_asked, 2);  // text that is neither never reaches the resolver
}

}  // namespace
}  // namespace moze
