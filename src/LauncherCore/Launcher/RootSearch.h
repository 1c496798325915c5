#pragma once

#include "LauncherCore/Launcher/RootSource.h"
#include "LauncherCore/Results/ResultSection.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class FileSearchScheduler;
class LauncherContext;
class RootRows;

// The root mode's sections: suggestions and home rows for an empty text; otherwise the sources'
// instant answers, the best 12 of their candidates, files, and the fallback rows. Candidates are
// scored from their titles and keywords first; only the rows that are shown are built.
class RootSearch {
public:
    // The sources in the order their answers show and, for equal scores, their rows rank.
    RootSearch(LauncherContext& context, const RootRows& rows, FileSearchScheduler& files,
               std::vector<std::unique_ptr<RootSource>> sources);
    ~RootSearch();

    QList<ResultSection> sections();

private:
    QList<ResultSection> emptyQuerySections();
    QList<ResultSection> querySections(const QString& q);

    LauncherContext& m_context;
    const RootRows& m_rows;
    FileSearchScheduler& m_files;
    std::vector<std::unique_ptr<RootSource>> m_sources;
};
