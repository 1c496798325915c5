/*
 * Reports automation as allowed in every case; request still answers through a zero timer, so its
 * completion runs from the event loop, after the call returns.
 */
#include "Platform/Permissions/Automation.h"

#include <QTimer>

namespace Automation {

const QStringList& targets()
{
    static const QStringList list { QStringLiteral("com.apple.systemevents"), QStringLiteral("com.apple.finder") };
    return list;
}

bool allAllowed()
{
    return true;
}

void request(QObject* context, std::function<void(bool)> completion)
{
    QTimer::singleShot(0, context, [completion = std::move(completion)] {
        if (completion)
            completion(true);
    });
}

} // namespace Automation
