#pragma once

#include <memory>

class PlatformInterface;

// The one place that asks which kind of session this is and picks its backend: the X11 one in
// an X11 session, the generic one elsewhere. Another kind of session is another branch here and
// a folder of its own under Platform/Backends/.
namespace PlatformBackends {

// A new backend for the session this process runs in; installs nothing.
std::shared_ptr<PlatformInterface> choose();
// The backend of this process's session, chosen on first use; the process-wide services (window
// tracker, hot keys, the selections' snapshots) are installed from it then and kept for the
// process's life, as they outlive any one window.
std::shared_ptr<PlatformInterface> session();

} // namespace PlatformBackends
