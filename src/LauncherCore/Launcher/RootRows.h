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

// The ids of the root search's rows, and the rows it shares with other modes (snippets, files)
// or adds after every source's (the fallback rows). Each source builds its own other rows. Rows
// are plain values built afresh on every rebuild; their actions hold the launcher weakly and do
// nothing once it is gone.
class RootRows {
public:
    RootRows(LauncherActions& actions, FileSearchScheduler& files);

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
    // Opens an address, a file or a folder and closes the panel; when nothing can open it, the
    // panel stays and says why.
    static ActionOutcome open(const LauncherHandle& launcher, const QUrl& url);

private:
    LauncherHandle m_launcher;
    FileSearchScheduler& m_files;
};
