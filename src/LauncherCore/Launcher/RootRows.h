#pragma once

#include "LauncherCore/AppIndex/InstalledApp.h"
#include "LauncherCore/Launcher/LauncherActions.h"
#include "LauncherCore/Quicklinks/Quicklink.h"
#include "LauncherCore/Results/ResultItem.h"
#include "LauncherCore/Scripts/ScriptCommand.h"
#include "LauncherCore/Snippets/Snippet.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

class FileSearchScheduler;
class LauncherContext;

// The rows of the root search, one builder per kind of result, with their actions. Rows are
// plain values built afresh on every rebuild; their actions hold the launcher weakly and do
// nothing once it is gone.
class RootRows {
public:
    RootRows(LauncherContext& context, LauncherActions& actions, FileSearchScheduler& files);

    ResultItem appItem(const InstalledApp& app, bool running) const;
    ResultItem calculatorItem(double value) const;
    ResultItem unitConversionItem(double value, const QString& label, const QString& trimmedQuery) const;
    ResultItem currencyItem(double converted, double amount, const QString& from, const QString& to,
                            const QString& trimmedQuery) const;
    ResultItem quicklinkQueryItem(const Quicklink& quicklink, const QString& rest) const;
    ResultItem quicklinkItem(const Quicklink& quicklink) const;
    ResultItem scriptItem(const ScriptCommand& script) const;
    ResultItem snippetItem(const Snippet& snippet) const;
    ResultItem fileItem(const QUrl& file) const;
    // Ask AI, web search and file search for the trimmed text, in this order.
    QList<ResultItem> fallbackItems(const QString& trimmedQuery) const;

    // The ids, available without building the rows.
    static QString appID(const InstalledApp& app);
    static QString quicklinkID(const Quicklink& quicklink);
    static QString scriptID(const ScriptCommand& script);
    static QString snippetID(const Snippet& snippet);
    // Upper-case hexadecimal in groups of 8-4-4-4-12, no braces.
    static QString uuidText(const QUuid& id);

    // The text a conversion answer copies is the row's title.
    static QList<ItemAction> answerActions(const LauncherHandle& launcher, const QString& answer);

private:
    LauncherContext& m_context;
    LauncherHandle m_launcher;
    FileSearchScheduler& m_files;
};
