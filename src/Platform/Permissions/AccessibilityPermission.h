#pragma once

#include <QString>

// On X11 nothing asks the user: reading other windows and sending synthetic input only need
// an X connection with the XTEST and XInput 2 extensions. A Wayland session without X has
// neither, and the features that need them report that instead of failing later.
namespace AccessibilityPermission {

bool isTrusted();
// Why it is not trusted, in words for the permission list; empty when it is.
QString unavailableReason();
// Nothing to open on Linux: kept so callers read the same as where a prompt exists.
void request();

} // namespace AccessibilityPermission
