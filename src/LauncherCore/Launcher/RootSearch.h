#pragma once

#include "LauncherCore/AppIndex/InstalledApp.h"
#include "LauncherCore/Quicklinks/Quicklink.h"
#include "LauncherCore/Results/ResultSection.h"
#include "LauncherCore/Scripts/ScriptCommand.h"
#include "LauncherCore/Snippets/Snippet.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class LauncherModel;
class RootRows;

// The root mode's sections: suggestions and home commands for an empty text; otherwise instant
// answers, the best 12 of applications, commands, quicklinks, scripts and snippets, files, and
// the fallback rows. Candidates are scored from their titles and keywords first; only the rows
// that are shown are built.
class RootSearch {
public:
    // The six commands of the empty search, in catalogue order.
    static const QStringList& homeCommandIDs();

    RootSearch(LauncherModel& model, const RootRows& rows);

    QList<ResultSection> sections();

    // Called when the model's lists change, so their ids and titles are prepared once.
    void setApps(const QList<InstalledApp>& apps);
    void setScripts(const QList<ScriptCommand>& scripts);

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

    LauncherModel& m_model;
    const RootRows& m_rows;
    QList<Candidate> m_appCandidates;
    QList<Candidate> m_scriptCandidates;
    // Prepared for the list they were made from (compared by its shared data).
    QList<Quicklink> m_quicklinks;
    QList<Candidate> m_quicklinkCandidates;
    QList<Snippet> m_snippets;
    QList<Candidate> m_snippetCandidates;
};
