#include "Platform/Permissions/AccessibilityPermission.h"

#include "Platform/X11/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {

bool hasXInput2()
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c || !X11Connection::hasExtension("XInputExtension"))
        return false;
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 0), &error);
    // A connection that already agreed on another XI 2 version (Qt does) is refused a second
    // agreement with BadValue, which itself shows that XI 2 is there.
    constexpr std::uint8_t badValue = 2;
    const bool ok = reply ? reply->major_version >= 2 : (error && error->error_code == badValue);
    std::free(reply);
    std::free(error);
    return ok;
}

} // namespace

namespace AccessibilityPermission {

bool isTrusted()
{
    if (!X11Connection::connection())
        return false;
    // The extensions of one connection never change, so the first answer holds.
    static const bool trusted = X11Connection::hasExtension("XTEST") && hasXInput2();
    return trusted;
}

QString unavailableReason()
{
    if (!X11Connection::connection())
        return QStringLiteral("Not available: this session has no X11 display.");
    if (!isTrusted())
        return QStringLiteral("Not available: the X server lacks the XTEST or XInput 2 extension.");
    return {};
}

void request()
{
}

} // namespace AccessibilityPermission
