#pragma once

#include "LauncherCore/Results/ResultItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the matcher scores for one row of a source: its id (for its usage), its title and its
// search words. A row the desktop cannot perform ranks below every row that can.
struct RootCandidate {
    QString id;
    QString title;
    QStringList keywords;
    bool available = true;
};

// One kind of result of the root search. The search walks its sources in the order it holds
// them and names none: a new kind of result is one more source in that list.
class RootSource {
public:
    virtual ~RootSource() = default;

    // Starts one search: what a source read from the launcher for the last one is stale now.
    virtual void begin() {}
    // Its answer to the trimmed text, listed above the ranked rows, or nothing.
    virtual std::optional<ResultItem> instantAnswer(const QString& /*trimmedQuery*/) { return std::nullopt; }
    // What the matcher scores, one candidate per row, in the source's order.
    virtual const QList<RootCandidate>& candidates()
    {
        static const QList<RootCandidate> none;
        return none;
    }
    // The row of a candidate of this search; only the rows shown are built.
    virtual ResultItem row(qsizetype /*index*/) { return {}; }
    // Whether the empty text suggests its rows by their usage.
    virtual bool suggestsByUsage() const { return false; }
    // Rows the empty text offers whenever usage does not already suggest them.
    virtual QList<ResultItem> homeRows() { return {}; }
};
