// What the picker lists of what the daemon reports, and the addresses a user types.
#include "platform/peers/NearbyPeers.h"
#include "platform/peers/PeerAddress.h"

#include <gtest/gtest.h>

namespace {

using namespace peers;

constexpr int kLo = 1, kEth = 2, kV4 = 0, kV6 = 1;

TEST(NearbyPeers, OneRowPerProgramWithoutOurselves)
{
    NearbyPeers found;
    found.resolved(kEth, kV6, {"Kitchen", "fd00::5", 5300});
    found.resolved(kEth, kV4, {"Kitchen", "192.168.1.5", 5300});
    found.resolved(kLo, kV4, {"Study", "127.0.0.1", 41000}); // ourselves
    found.resolved(kEth, kV4, {"Garage", "192.168.1.7", 6000});
    found.resolved(kEth, kV4, {"Garage", "192.168.1.8", 6001}); // resolved again: the newer answer

    EXPECT_EQ(found.rows("Study"), (QList<NearbyPeer>{{"Kitchen", "192.168.1.5", 5300}, {"Garage", "192.168.1.8", 6001}}));

    // Gone from one interface, still on another; then gone altogether.
    found.removed(kEth, kV4, "Kitchen");
    EXPECT_EQ(found.rows("Study").first(), (NearbyPeer{"Kitchen", "fd00::5", 5300}));
    found.removed(kEth, kV6, "Kitchen");
    EXPECT_EQ(found.rows("Study"), (QList<NearbyPeer>{{"Garage", "192.168.1.8", 6001}}));
    found.clear();
    EXPECT_TRUE(found.rows(QString()).isEmpty());
}

TEST(PeerAddress, TypedAddresses)
{
    struct Case {
        const char* typed;
        const char* host; // null: refused
        quint16 port;
    };
    const Case cases[] = {
        {"192.168.1.5:5300", "192.168.1.5", 5300},
        {"  kitchen.local:80 ", "kitchen.local", 80},
        {"[fe80::1%eth0]:41000", "fe80::1%eth0", 41000},
        {"192.168.1.5", nullptr, 0},
        {"fe80::1:41000", nullptr, 0},
        {":5300", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:70000", nullptr, 0},
        {"host:53x", nullptr, 0},
        {"two words:53", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto parsed = parsePeerAddress(c.typed);
        ASSERT_EQ(parsed.has_value(), c.host != nullptr);
        if (parsed) {
            EXPECT_EQ(parsed->host, c.host);
            EXPECT_EQ(parsed->port, c.port);
            // What we show the user reads back as the same address.
            const auto again = parsePeerAddress(formatPeerAddress(parsed->host, parsed->port));
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(again->host, parsed->host);
        } else {
            EXPECT_TRUE(parsed.error().contains("host:port"));
        }
    }
}

} // namespace
