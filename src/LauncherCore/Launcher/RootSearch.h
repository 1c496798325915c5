#pragma once

#include "LauncherCore/AppIndex/InstalledApp.h"
#include "LauncherCore/Quicklinks/Quicklink.h"
#include "LauncherCore/Results/ResultSection.h"
#include "LauncherCore/Scripts/ScriptCommand.h"
#include "LauncherCore/Snippets/Snippet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CurrencyConverter;
class CurrencyLookup;
class FileSearchScheduler;
class LauncherContext;
class RootRows;

// The root mode's sections: suggestions and home commands for an empty text; otherwise instant
// answers, the best 12 of applications, commands, quicklinks, scripts and snippets, files, and
// the fallback rows. Candidates are scored from their titles and keywords first; only the rows
// that are shown are built.
class RootSearch {
public:
    // The six commands of the empty search, in catalogue order.
    static const QStringList& homeCommandIDs();

    // The command catalogue's rows, built afresh on every call, in catalogue order.
    using CommandItems = std::function<QList<ResultItem>()>;
    // The volume answer for the trimmed text ("vol 40"), or nothing.
    using VolumeItem = std::function<std::optional<ResultItem>(const QString& trimmedQuery)>;

    RootSearch(LauncherContext& context, const RootRows& rows, FileSearchScheduler& files, CurrencyConverter& currency);
    ~RootSearch();

    QList<ResultSection> sections();

    // Called when the launcher's lists change, so their ids and titles are prepared once.
    void setApps(const QList<InstalledApp>& apps);
    void setScripts(const QList<ScriptCommand>& scripts);
    void setCommandItems(CommandItems items) { m_commandItems = std::move(items); }
    void setVolumeItem(VolumeItem item) { m_volumeItem = std::move(item); }
    // Announces each currency answer; the root list shows it when it is for the typed text.
    CurrencyLookup& currency() const { return *m_currency; }

private:
    struct Candidate {
        QString id;
        QString title;
        QStringList keywords;
    };

    QList<ResultSection> emptyQuerySections();
    QList<ResultSection> querySections(const QString& q);
    std::optional<ResultItem> conversionItem(const QString& q);
    void prepareQuicklinks(const QList<Quicklink>& quicklinks);
    void prepareSnippets(const QList<Snippet>& snippets);

    LauncherContext& m_context;
    const RootRows& m_rows;
    FileSearchScheduler& m_files;
    std::unique_ptr<CurrencyLookup> m_currency;
    CommandItems m_commandItems;
    VolumeItem m_volumeItem;
    QList<InstalledApp> m_apps;
    QList<Candidate> m_appCandidates;
    QList<ScriptCommand> m_scripts;
    QList<Candidate> m_scriptCandidates;
    // Prepared for the list they were made from (compared by its shared data).
    QList<Quicklink> m_quicklinks;
    QList<Candidate> m_quicklinkCandidates;
    QList<Snippet> m_snippets;
    QList<Candidate> m_snippetCandidates;
};
