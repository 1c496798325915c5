/*
 * Feeds written-out routing tables and interface lists to the address choice, so the result does
 * not depend on the machine's network.
 */
#include "Platform/Devices/LocalAddress.h"

#include <gtest/gtest.h>

namespace {
const QString header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// Destination and mask are both zero in the first row, which makes it the default route; the
// second only covers the local subnet.
const QString viaWlan = header
    + "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "wlp2s0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n";
} // namespace

TEST(LocalAddressTest, PrefersTheDefaultRouteThenTheFirstUpInterface)
{
    const QList<LocalAddress::Interface> interfaces {
        { "lo", true, true, {} },
        { "docker0", true, false, { "172.17.0.1" } },
        { "enp3s0", false, false, { "10.0.0.5" } },
        { "wlp2s0", true, false, { "192.168.1.20" } },
    };
    // wlp2s0 wins through its route although docker0 comes earlier; with no routes, docker0 is the
    // first that is up and has an address.
    EXPECT_EQ(LocalAddress::choose(viaWlan, interfaces), "192.168.1.20");
    EXPECT_EQ(LocalAddress::choose(header, interfaces), "172.17.0.1");
    EXPECT_EQ(LocalAddress::choose(QString(), { { "lo", true, true, {} }, { "enp3s0", false, false, { "10.0.0.5" } } }),
        std::nullopt);
    // A default route through an interface without an IPv4 address falls back.
    EXPECT_EQ(LocalAddress::choose(viaWlan, { { "wlp2s0", true, false, {} }, { "eth1", true, false, { "10.1.1.1" } } }), "10.1.1.1");
}
