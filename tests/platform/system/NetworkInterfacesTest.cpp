// Which interface stands in for the Wi-Fi, and what this machine reports.
#include "platform/system/NetworkInterfaces.h"

#include "platform/foundation/UserDefaults.h"

#include <QHostAddress>
#include <gtest/gtest.h>

namespace {

using sys::InterfaceAddress;

const QList<InterfaceAddress> kInterfaces{
    {"lo", true, true, "127.0.0.1"},
    {"docker0", false, false, "172.17.0.1"}, // down
    {"eth0", true, false, ""},               // up, no IPv4
    {"wlan0", true, false, "192.168.1.20"},
    {"eth1", true, false, "10.0.0.5"},
};

struct Choice {
    const char* named;
    const char* expected; // "" when none serves
};

class WiFiChoice : public ::testing::TestWithParam<Choice> {};

TEST_P(WiFiChoice, PicksTheFirstUsableOrTheNamedOne)
{
    const Choice choice = GetParam();
    const InterfaceAddress* chosen = sys::chooseWiFiInterface(kInterfaces, QString::fromLatin1(choice.named));
    EXPECT_EQ(chosen ? chosen->name.toStdString() : std::string(), choice.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WiFiChoice,
                         ::testing::Values(Choice{"", "wlan0"},     // loopback, down and address-less are passed over
                                           Choice{"eth1", "eth1"},  // the setting's choice
                                           Choice{"lo", "lo"},      // named, loopback serves
                                           Choice{"docker0", ""},   // named but down: no Wi-Fi
                                           Choice{"eth0", ""},      // named, no IPv4
                                           Choice{"wlan9", ""}));   // named, missing

TEST(WiFiChoice, NoneWhenOnlyLoopbackIsUp)
{
    EXPECT_EQ(sys::chooseWiFiInterface({{"lo", true, true, "127.0.0.1"}}, QString()), nullptr);
    EXPECT_EQ(sys::chooseWiFiInterface({}, QString()), nullptr);
}

TEST(WiFiAddress, FollowsTheSettingOnThisMachine)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    defaults.setString("lo", sys::kWiFiInterfaceKey);
    EXPECT_EQ(sys::wifiAddress(), "127.0.0.1");
    EXPECT_EQ(sys::ipv4AddressesByInterface().value("lo"), "127.0.0.1");

    defaults.setString("no-such-interface", sys::kWiFiInterfaceKey);
    EXPECT_TRUE(sys::wifiAddress().isNull());

    // The first usable one, whatever this machine has: never loopback.
    defaults.setString("", sys::kWiFiInterfaceKey);
    const QString address = sys::wifiAddress();
    if (!address.isEmpty()) {
        EXPECT_FALSE(QHostAddress(address).isLoopback()) << address.toStdString();
    }
}

} // namespace
