#include "LauncherCore/Launcher/RootSearch.h"

#include "LauncherCore/Calculator/Calculator.h"
#include "LauncherCore/Conversion/ConversionQuery.h"
#include "LauncherCore/Conversion/CurrencyConverter.h"
#include "LauncherCore/Conversion/UnitConverter.h"
#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/CurrencyLookup.h"
#include "LauncherCore/Launcher/FileSearchScheduler.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherLimits.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "LauncherCore/Launcher/RootRows.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/UsageRanking.h"
#include "LauncherCore/Search/FuzzyMatcher.h"
#include "LauncherCore/Text/Graphemes.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace {

enum class Source { app, command, quicklink, script, snippet };

struct Scored {
    FuzzyMatcher::Score score;
    Source source;
    qsizetype index;
    // A row the desktop cannot perform goes below every row that can work, however well it
    // matches: typing "Settings" must offer the settings that open before the one that cannot.
    bool available = true;
};

} // namespace

const QStringList& RootSearch::homeCommandIDs()
{
    static const QStringList ids {
        QStringLiteral("cmd.clipboard"), QStringLiteral("cmd.ai"),       QStringLiteral("cmd.files"),
        QStringLiteral("cmd.note"),      QStringLiteral("cmd.snippets"), QStringLiteral("cmd.monitor"),
    };
    return ids;
}

RootSearch::RootSearch(LauncherContext& context, const RootRows& rows, FileSearchScheduler& files,
                       CurrencyConverter& currency)
    : m_context(context), m_rows(rows), m_files(files),
      m_currency(std::make_unique<CurrencyLookup>(context.clock(), currency))
{
}

RootSearch::~RootSearch() = default;

void RootSearch::setApps(const QList<InstalledApp>& apps)
{
    m_apps = apps;
    m_appCandidates.clear();
    m_appCandidates.reserve(apps.size());
    for (const InstalledApp& app : apps)
        m_appCandidates.append(Candidate { RootRows::appID(app), app.name, app.keywords });
}

void RootSearch::setScripts(const QList<ScriptCommand>& scripts)
{
    m_scripts = scripts;
    m_scriptCandidates.clear();
    m_scriptCandidates.reserve(scripts.size());
    for (const ScriptCommand& script : scripts)
        m_scriptCandidates.append(Candidate { RootRows::scriptID(script), script.title, {} });
}

void RootSearch::prepareQuicklinks(const QList<Quicklink>& quicklinks)
{
    if (quicklinks.constData() == m_quicklinks.constData() && quicklinks.size() == m_quicklinks.size())
        return;
    m_quicklinks = quicklinks;
    m_quicklinkCandidates.clear();
    m_quicklinkCandidates.reserve(quicklinks.size());
    for (const Quicklink& quicklink : quicklinks)
        m_quicklinkCandidates.append(Candidate { RootRows::quicklinkID(quicklink), quicklink.name, { quicklink.alias } });
}

void RootSearch::prepareSnippets(const QList<Snippet>& snippets)
{
    if (snippets.constData() == m_snippets.constData() && snippets.size() == m_snippets.size())
        return;
    m_snippets = snippets;
    m_snippetCandidates.clear();
    m_snippetCandidates.reserve(snippets.size());
    for (const Snippet& snippet : snippets)
        m_snippetCandidates.append(Candidate { RootRows::snippetID(snippet), snippet.name, { snippet.keyword } });
}

QList<ResultSection> RootSearch::sections()
{
    const QString q = LocalizedText::trimmedSpaces(m_context.query());
    return q.isEmpty() ? emptyQuerySections() : querySections(q);
}

QList<ResultSection> RootSearch::emptyQuerySections()
{
    const QDateTime now = m_context.clock().now();
    const QStringList topIDs = m_context.usage().topIDs(LauncherLimits::suggestionLimit, now);
    const QSet<QString> top(topIDs.cbegin(), topIDs.cend());
    const QList<ResultItem> commands = (m_commandItems ? m_commandItems() : QList<ResultItem>());
    const QList<InstalledApp>& apps = m_apps;

    QList<ResultSection> sections;
    if (!top.isEmpty()) {
        QList<ResultItem> suggestions;
        std::optional<QSet<QString>> running;
        for (qsizetype i = 0; i < m_appCandidates.size() && i < apps.size(); ++i) {
            if (!top.contains(m_appCandidates[i].id))
                continue;
            if (!running)
                running = LauncherPlatform::runningKeys(m_context.platform().runningApplicationIDs());
            suggestions.append(m_rows.appItem(apps[i], LauncherPlatform::isRunning(apps[i], *running)));
        }
        for (const ResultItem& command : commands) {
            if (top.contains(command.id))
                suggestions.append(command);
        }
        std::stable_sort(suggestions.begin(), suggestions.end(), [&](const ResultItem& a, const ResultItem& b) {
            return m_context.usage().boost(a.id, now) > m_context.usage().boost(b.id, now);
        });
        if (!suggestions.isEmpty())
            sections.append(ResultSection { QStringLiteral("favorites"), QStringLiteral("Suggestions"), suggestions });
    }

    QList<ResultItem> home;
    for (const ResultItem& command : commands) {
        if (homeCommandIDs().contains(command.id) && !top.contains(command.id))
            home.append(command);
    }
    sections.append(ResultSection { QStringLiteral("commands"), QStringLiteral("Commands"), home });
    return sections;
}

QList<ResultSection> RootSearch::querySections(const QString& q)
{
    const QDateTime now = m_context.clock().now();
    const QList<Quicklink> quicklinks = m_context.preferences().quicklinks();
    QList<ResultSection> sections;

    QList<ResultItem> instant;
    if (const std::optional<double> value = Calculator::evaluate(q))
        instant.append(m_rows.calculatorItem(*value));
    if (std::optional<ResultItem> conversion = conversionItem(q))
        instant.append(std::move(*conversion));
    if (std::optional<ResultItem> volume = m_volumeItem ? m_volumeItem(q) : std::nullopt)
        instant.append(std::move(*volume));
    if (const std::optional<Quicklink::Match> match = Quicklink::match(q, quicklinks);
        match && match->quicklink.takesQuery() && !match->rest.isEmpty())
        instant.append(m_rows.quicklinkQueryItem(match->quicklink, match->rest));
    if (!instant.isEmpty())
        sections.append(ResultSection { QStringLiteral("instant"), std::nullopt, instant });

    // Ranked results: every candidate scored by its best string plus its usage boost.
    const QList<ResultItem> commands = (m_commandItems ? m_commandItems() : QList<ResultItem>());
    const QList<Snippet> snippets = m_context.preferences().snippets();
    prepareQuicklinks(quicklinks);
    prepareSnippets(snippets);

    const FuzzyMatcher::Query query(q);
    UsageRanking& usage = m_context.usage();
    std::vector<Scored> scored;
    const auto consider = [&](Source source, qsizetype index, const QString& id, const QString& title,
                              const QStringList& keywords, bool available = true) {
        std::optional<FuzzyMatcher::Score> best = query.score(title);
        for (const QString& keyword : keywords) {
            const std::optional<FuzzyMatcher::Score> score = query.score(keyword);
            if (score && (!best || *score > *best))
                best = score;
        }
        if (best)
            scored.push_back(Scored { *best + usage.boost(id, now), source, index, available });
    };
    const auto considerAll = [&](Source source, const QList<Candidate>& candidates) {
        for (qsizetype i = 0; i < candidates.size(); ++i)
            consider(source, i, candidates[i].id, candidates[i].title, candidates[i].keywords);
    };
    considerAll(Source::app, m_appCandidates);
    for (qsizetype i = 0; i < commands.size(); ++i)
        consider(Source::command, i, commands[i].id, commands[i].title, commands[i].keywords, commands[i].isAvailable);
    considerAll(Source::quicklink, m_quicklinkCandidates);
    considerAll(Source::script, m_scriptCandidates);
    considerAll(Source::snippet, m_snippetCandidates);

    const auto limit = std::min<std::size_t>(scored.size(), LauncherLimits::rankedResultLimit);
    // Candidates of equal score keep their source order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        if (a.available != b.available)
            return a.available;
        return a.score > b.score;
    });
    if (limit > 0) {
        QList<ResultItem> results;
        results.reserve(qsizetype(limit));
        std::optional<QSet<QString>> running;
        for (std::size_t i = 0; i < limit; ++i) {
            const Scored& winner = scored[i];
            switch (winner.source) {
            case Source::app: {
                const InstalledApp& app = m_apps[winner.index];
                if (!running)
                    running = LauncherPlatform::runningKeys(m_context.platform().runningApplicationIDs());
                results.append(m_rows.appItem(app, LauncherPlatform::isRunning(app, *running)));
                break;
            }
            case Source::command:
                results.append(commands[winner.index]);
                break;
            case Source::quicklink:
                results.append(m_rows.quicklinkItem(m_quicklinks[winner.index]));
                break;
            case Source::script:
                results.append(m_rows.scriptItem(m_scripts[winner.index]));
                break;
            case Source::snippet:
                results.append(m_rows.snippetItem(m_snippets[winner.index]));
                break;
            }
        }
        sections.append(ResultSection { QStringLiteral("results"), QStringLiteral("Results"), results });
    }

    if (instant.isEmpty() && Graphemes::count(q) >= LauncherLimits::homeFileQueryLength) {
        m_files.schedule(FileQuery::parse(q, now));
        QList<ResultItem> files;
        const QList<QUrl>& found = m_files.results();
        for (qsizetype i = 0; i < found.size() && i < LauncherLimits::rootFileLimit; ++i)
            files.append(m_rows.fileItem(found[i]));
        if (!files.isEmpty())
            sections.append(ResultSection { QStringLiteral("files"), QStringLiteral("Files"), files });
    }

    sections.append(ResultSection { QStringLiteral("fallback"), QStringLiteral("Use “") + q + QStringLiteral("” with…"),
                                    m_rows.fallbackItems(q) });
    return sections;
}

std::optional<ResultItem> RootSearch::conversionItem(const QString& q)
{
    const std::optional<ConversionQuery> request = ConversionQuery::parse(q);
    if (!request)
        return std::nullopt;
    if (const std::optional<UnitConverter::Result> unit = UnitConverter::convert(*request))
        return m_rows.unitConversionItem(unit->value, unit->label, q);
    const std::optional<QString> from = CurrencyConverter::code(request->from);
    const std::optional<QString> to = CurrencyConverter::code(request->to);
    if (!from || !to)
        return std::nullopt;
    if (const std::optional<CurrencyLookup::Answer> answer = m_currency->answer(q))
        return m_rows.currencyItem(answer->converted, answer->amount, answer->from, answer->to, q);
    m_currency->lookUp(q, request->amount, *from, *to);
    return std::nullopt;
}
