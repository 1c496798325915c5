/*
 * Checks how the portal's colour preference becomes an optional flag: 1 gives true, 2 gives false,
 * and 0 or a bus without a portal gives no value. Every case gets a private bus and a fresh mock,
 * so no answer carries over.
 */
#include "Platform/Devices/ColorScheme.h"

#include "support/PrivateDBus.h"

#include <gtest/gtest.h>

namespace {
const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
} // namespace

TEST(ColorSchemeTest, ReadsThePortalsChoice)
{
    const std::vector<std::pair<const char*, std::optional<bool>>> cases {
        { "ret = dbus.UInt32(1)", true },
        { "ret = dbus.UInt32(2)", false },
        { "ret = dbus.UInt32(0)", std::nullopt },
        // How older portals answer: the value inside one variant more.
        { "ret = dbus.UInt32(1, variant_level=1)", true },
    };
    for (const auto& [code, expected] : cases) {
        PrivateDBus bus;
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(bus.startMock({ portal, path, "org.freedesktop.portal.Settings" }, portal));
        // The last argument is Python that the mock runs to form the answer; "ss" and "v" are the
        // D-Bus signatures of Read's input and output.
        const QDBusMessage added = bus.mock(portal, path, "AddMethod", { QString(), "Read", "ss", "v", code });
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
        EXPECT_EQ(ColorScheme::portalPrefersDark(bus.connection()), expected) << code;
    }

    PrivateDBus empty;
    ASSERT_TRUE(empty.isRunning());
    EXPECT_EQ(ColorScheme::portalPrefersDark(empty.connection()), std::nullopt);
}
