#include "LauncherCore/Launcher/LauncherClock.h"

#include <QTimer>

namespace {

class SystemClock final : public LauncherClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override
    {
        // A precise timer: the debounces are short and their length is what the user feels.
        QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(action));
    }
};

} // namespace

LauncherClock& LauncherClock::system()
{
    static SystemClock clock;
    return clock;
}
