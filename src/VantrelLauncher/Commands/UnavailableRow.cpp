/*
 * Builds a launcher row that is marked unavailable and whose one action reports through the
 * launcher what it needs.
 */
#include "VantrelLauncher/Commands/UnavailableRow.h"
#include "LauncherCore/Results/PanelKeys.h"

ResultItem unavailableRow(const LauncherHandle& model, const QString& id, const QString& title, ItemIcon icon,
    const QString& kind, QStringList keywords, const QString& needs)
{
    ResultItem item;
    item.id = id;
    item.title = title;
    item.subtitle = notAvailableText;
    item.icon = std::move(icon);
    item.kind = kind;
    item.keywords = std::move(keywords);
    item.isAvailable = false;
    item.actions = { ItemAction(title, PanelKeys::returnKey, QStringLiteral("exclamationmark.triangle"), [model, title, needs] {
        // The action can run long after the row was built, so the handle is tested when it runs.
        if (model)
            model->showFailure(QStringLiteral("%1 needs %2.").arg(title, needs));
        return ActionOutcome::stay();
    }) };
    return item;
}
