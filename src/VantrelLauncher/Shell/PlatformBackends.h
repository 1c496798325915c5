#pragma once

// Chooses, once per process, the implementations of the platform services that depend on the
// session: the X11 ones in an X11 session, the ones that do nothing elsewhere. Another kind of
// session is another branch here and a folder of its own.
namespace PlatformBackends {
void install();
}
