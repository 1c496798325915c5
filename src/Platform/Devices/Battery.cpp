/*
 * Builds the battery text by joining up to three parts with a middle dot, so a part that does not
 * apply leaves no stray separator.
 */
#include "Platform/Devices/Battery.h"

#include <QStringList>

#include <algorithm>

#include <cmath>

QString Battery::line(double percent, Charge charge, std::optional<qint64> secondsRemaining)
{
    QStringList parts { QStringLiteral("%1%").arg(std::lround(std::clamp(percent, 0.0, 100.0))) };
    switch (charge) {
    case Charge::charging:
        parts << QStringLiteral("charging");
        break;
    case Charge::discharging:
        parts << QStringLiteral("discharging");
        break;
    case Charge::charged:
        parts << QStringLiteral("charged");
        break;
    case Charge::notCharging:
        parts << QStringLiteral("not charging");
        break;
    case Charge::unknown:
        break;
    }
    if ((charge == Charge::charging || charge == Charge::discharging) && secondsRemaining && *secondsRemaining > 0) {
        // Seconds are cut, not rounded, to whole minutes: 15030 gives 250, shown as "4:10", and 59
        // gives "0:00".
        const qint64 minutes = *secondsRemaining / 60;
        parts << QStringLiteral("%1:%2 remaining").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    return parts.join(QStringLiteral(" · "));
}
