/*
 * Builds the sections of the root list anew on each call of sections(). Each source is first told
 * that a search begins; then the trimmed query decides between suggestions with home commands and
 * a ranked search with instant answers, files and fallbacks. Ranking works on the sources' light
 * candidates, and a full row is asked for once a candidate has won a place. Candidates are
 * remembered by source and index, so a source must not change its list between candidates() and
 * row() within one search.
 */
#include "LauncherCore/Launcher/RootSearch.h"

#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/Launcher/FileSearchScheduler.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherLimits.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "LauncherCore/Launcher/RootRows.h"
#include "LauncherCore/Results/UsageRanking.h"
#include "LauncherCore/Search/FuzzyMatcher.h"
#include "LauncherCore/Text/Graphemes.h"

#include <QSet>

#include <algorithm>

namespace {

// One matched candidate on its way through the ranking. The source and index lead back to
// RootSource::row(), so sorting moves small records and not whole rows.
struct Scored {
    FuzzyMatcher::Score score;
    std::size_t source;
    qsizetype index;
    // A row the desktop cannot perform goes below every row that can work, however well it
    // matches: typing "Settings" must offer the settings that open before the one that cannot.
    bool available = true;
};

} // namespace

// The sources are owned here; the context, the rows and the scheduler are references that must
// outlive the search.
RootSearch::RootSearch(LauncherContext& context, const RootRows& rows, FileSearchScheduler& files,
                       std::vector<std::unique_ptr<RootSource>> sources)
    : m_context(context), m_rows(rows), m_files(files), m_sources(std::move(sources))
{
}

RootSearch::~RootSearch() = default;

QList<ResultSection> RootSearch::sections()
{
    // Runs for every source before either path below reads from one, so no source answers from
    // what it read for an earlier query.
    for (const std::unique_ptr<RootSource>& source : m_sources)
        source->begin();
    // A query made of spaces counts as empty and shows the suggestions.
    const QString q = LocalizedText::trimmedSpaces(m_context.query());
    return q.isEmpty() ? emptyQuerySections() : querySections(q);
}

QList<ResultSection> RootSearch::emptyQuerySections()
{
    const QDateTime now = m_context.clock().now();
    const QStringList topIDs = m_context.usage().topIDs(LauncherLimits::suggestionLimit, now);
    // The set makes the lookups quick but loses the order of the ids, which the sort below
    // restores.
    const QSet<QString> top(topIDs.cbegin(), topIDs.cend());

    QList<ResultSection> sections;
    if (!top.isEmpty()) {
        QList<ResultItem> suggestions;
        for (const std::unique_ptr<RootSource>& source : m_sources) {
            if (!source->suggestsByUsage())
                continue;
            const QList<RootCandidate>& candidates = source->candidates();
            // Going through the candidates, not the ids, skips an id whose entry no longer exists,
            // such as a removed app.
            for (qsizetype i = 0; i < candidates.size(); ++i) {
                if (top.contains(candidates[i].id))
                    suggestions.append(source->row(i));
            }
        }
        // Highest boost first, and equal boosts keep the source order. All comparisons use the
        // same `now`, since boosts taken at different moments could contradict each other during
        // the sort.
        std::stable_sort(suggestions.begin(), suggestions.end(), [&](const ResultItem& a, const ResultItem& b) {
            return m_context.usage().boost(a.id, now) > m_context.usage().boost(b.id, now);
        });
        // Can be empty even though there are top ids, when no suggesting source has a candidate
        // for them.
        if (!suggestions.isEmpty())
            sections.append(ResultSection { QStringLiteral("favorites"), QStringLiteral("Suggestions"), suggestions });
    }

    QList<ResultItem> home;
    for (const std::unique_ptr<RootSource>& source : m_sources) {
        for (ResultItem& row : source->homeRows()) {
            // A command already among the top ids is left out, so the same id does not appear
            // twice in the list.
            if (!top.contains(row.id))
                home.append(std::move(row));
        }
    }
    sections.append(ResultSection { QStringLiteral("commands"), QStringLiteral("Commands"), home });
    return sections;
}

QList<ResultSection> RootSearch::querySections(const QString& q)
{
    const QDateTime now = m_context.clock().now();
    QList<ResultSection> sections;

    QList<ResultItem> instant;
    for (const std::unique_ptr<RootSource>& source : m_sources) {
        // At most one answer per source, in the order of the sources.
        if (std::optional<ResultItem> answer = source->instantAnswer(q))
            instant.append(std::move(*answer));
    }
    if (!instant.isEmpty())
        sections.append(ResultSection { QStringLiteral("instant"), std::nullopt, instant });

    // Ranked results: every candidate scored by its best string plus its usage boost.
    const FuzzyMatcher::Query query(q);
    UsageRanking& usage = m_context.usage();
    std::vector<Scored> scored;
    for (std::size_t s = 0; s < m_sources.size(); ++s) {
        const QList<RootCandidate>& candidates = m_sources[s]->candidates();
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const RootCandidate& candidate = candidates[i];
            // The best single string counts, not the sum: if the title does not match and two
            // keywords score 40 and 55, the candidate has 55, and a usage boost of 10 makes it 65.
            // Without any match it is dropped, however often it is used.
            std::optional<FuzzyMatcher::Score> best = query.score(candidate.title);
            for (const QString& keyword : candidate.keywords) {
                const std::optional<FuzzyMatcher::Score> score = query.score(keyword);
                if (score && (!best || *score > *best))
                    best = score;
            }
            if (best)
                scored.push_back(Scored { *best + usage.boost(candidate.id, now), s, i, candidate.available });
        }
    }

    // With 30 matches and a limit of 12 this is 12; with 5 matches it is 5, so the loop below
    // stays inside the vector.
    const auto limit = std::min<std::size_t>(scored.size(), LauncherLimits::rankedResultLimit);
    // Candidates of equal score keep their source order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        // Availability is compared before the score: an unavailable row with 90 still goes below
        // an available one with 10.
        if (a.available != b.available)
            return a.available;
        return a.score > b.score;
    });
    if (limit > 0) {
        QList<ResultItem> results;
        results.reserve(qsizetype(limit));
        for (std::size_t i = 0; i < limit; ++i)
            results.append(m_sources[scored[i].source]->row(scored[i].index));
        sections.append(ResultSection { QStringLiteral("results"), QStringLiteral("Results"), results });
    }

    // Files are left out when an instant answer exists or the query is too short. Length is
    // counted in graphemes, so an accented letter made of two code points counts once.
    if (instant.isEmpty() && Graphemes::count(q) >= LauncherLimits::homeFileQueryLength) {
        // Scheduled before the results are read; the rows below show whatever results() holds
        // right after this call.
        m_files.schedule(FileQuery::parse(q, now));
        QList<ResultItem> files;
        const QList<QUrl>& found = m_files.results();
        for (qsizetype i = 0; i < found.size() && i < LauncherLimits::rootFileLimit; ++i)
            files.append(m_rows.fileItem(found[i]));
        if (!files.isEmpty())
            sections.append(ResultSection { QStringLiteral("files"), QStringLiteral("Files"), files });
    }

    // Added without a condition, so a query that matches nothing still offers rows to choose.
    sections.append(ResultSection { QStringLiteral("fallback"), QStringLiteral("Use “") + q + QStringLiteral("” with…"),
                                    m_rows.fallbackItems(q) });
    return sections;
}
