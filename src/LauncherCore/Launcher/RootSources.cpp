/*
 * Supplies the root search with its kinds of rows. The calculator and the conversions react to the
 * query alone through instantAnswer(). The others keep a list of entries beside a list of
 * candidates, where position i in both means the same entry; row(i) depends on this, so the two
 * lists must be replaced together. Apps and scripts arrive through setters, commands are fetched
 * when first needed, and quicklinks and snippets are read from the preferences and prepared again
 * when they differ from the last copy.
 */
#include "LauncherCore/Launcher/RootSources.h"

#include "LauncherCore/Calculator/Calculator.h"
#include "LauncherCore/Conversion/ConversionQuery.h"
#include "LauncherCore/Conversion/CurrencyConverter.h"
#include "LauncherCore/Conversion/UnitConverter.h"
#include "LauncherCore/Launcher/CurrencyLookup.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "LauncherCore/Launcher/RootRows.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/PanelKeys.h"

#include <QFileInfo>

#include <cmath>

namespace {

using Model = LauncherHandle;

// Opens a quicklink's address (when it has one) and closes the panel.
ItemAction openUrlAction(const Model& model, const std::optional<QUrl>& url)
{
    return ItemAction(QStringLiteral("Open"), PanelKeys::returnKey, QStringLiteral("arrow.up.right.square"), [model, url] {
        return url ? RootRows::open(model, *url) : ActionOutcome::close();
    });
}

} // namespace

// ---- calculator ----

CalculatorSource::CalculatorSource(LauncherContext& context, LauncherHandle launcher)
    : m_context(context), m_launcher(std::move(launcher))
{
}

std::optional<ResultItem> CalculatorSource::instantAnswer(const QString& trimmedQuery)
{
    // No value means the text is not a calculation, and the row is simply missing from the
    // answers.
    const std::optional<double> value = Calculator::evaluate(trimmedQuery);
    if (!value)
        return std::nullopt;
    // One string serves as title, detail and copied text, so the user gets exactly what is shown.
    const QString formatted = Calculator::format(*value);
    ResultItem item;
    // The id is the same for every expression, so the row keeps its identity while the user goes
    // on typing.
    item.id = QStringLiteral("calc");
    item.title = formatted;
    // The subtitle shows the query as typed, while the value comes from the trimmed text.
    item.subtitle = m_context.query();
    item.icon = ItemIcon::symbol(QStringLiteral("equal.square.fill"), QStringLiteral("orange"));
    item.kind = QStringLiteral("Calculator");
    item.actions = RootRows::answerActions(m_launcher, formatted);
    item.detail = ResultDetail::big(formatted, m_context.query());
    return item;
}

// ---- conversions ----

ConversionSource::ConversionSource(LauncherContext& context, LauncherHandle launcher, CurrencyConverter& currency)
    : m_launcher(std::move(launcher)), m_currency(std::make_unique<CurrencyLookup>(context.clock(), currency))
{
}

// Defined here because destroying the unique_ptr needs the complete CurrencyLookup type, which is
// included above.
ConversionSource::~ConversionSource() = default;

std::optional<ResultItem> ConversionSource::instantAnswer(const QString& q)
{
    const std::optional<ConversionQuery> request = ConversionQuery::parse(q);
    if (!request)
        return std::nullopt;
    // Units are tried before currencies, so a word known to both is read as a unit.
    if (const std::optional<UnitConverter::Result> unit = UnitConverter::convert(*request))
        return unitItem(unit->value, unit->label, q);
    const std::optional<QString> from = CurrencyConverter::code(request->from);
    const std::optional<QString> to = CurrencyConverter::code(request->to);
    // Both sides must be currencies. A currency paired with something else gives no answer and
    // starts no lookup.
    if (!from || !to)
        return std::nullopt;
    // Answers are asked for by the query text, so a result belongs to the text it was looked up
    // for.
    if (const std::optional<CurrencyLookup::Answer> answer = m_currency->answer(q))
        return currencyItem(answer->converted, answer->amount, answer->from, answer->to, q);
    // Nothing to show yet: the lookup is started and this search goes on without a conversion row.
    // Once an answer for the same text is there, a later search returns it from the branch above.
    m_currency->lookUp(q, request->amount, *from, *to);
    return std::nullopt;
}

ResultItem ConversionSource::unitItem(double value, const QString& label, const QString& trimmedQuery) const
{
    // Four decimals, halves away from zero, before formatting.
    const double rounded = std::round(value * 10000) / 10000;
    // For example, 2.34567 is scaled to 23456.7, rounded to 23457 and becomes 2.3457, while
    // 0.00004 ends up as 0. The title with its unit label is also what the actions copy.
    const QString title = Calculator::format(rounded) + u' ' + label;
    ResultItem item;
    item.id = QStringLiteral("convert");
    item.title = title;
    item.subtitle = trimmedQuery;
    item.icon = ItemIcon::symbol(QStringLiteral("arrow.left.arrow.right.square.fill"), QStringLiteral("teal"));
    item.kind = QStringLiteral("Conversion");
    item.actions = RootRows::answerActions(m_launcher, title);
    item.detail = ResultDetail::big(title, trimmedQuery);
    return item;
}

ResultItem ConversionSource::currencyItem(double converted, double amount, const QString& from, const QString& to,
                                          const QString& trimmedQuery) const
{
    const QString target = to.toUpper();
    // When the currency cannot be written in the local form, the amount is shown with two decimals
    // and the code: 12.5 and "usd" give "12.50 USD".
    const QString title = LocalizedText::currency(converted, target)
                              .value_or(QString::asprintf("%.2f ", converted) + target);
    ResultItem item;
    // The same id as a unit conversion has. The two cannot meet in one list, as instantAnswer()
    // returns one or the other.
    item.id = QStringLiteral("convert");
    item.title = title;
    // The subtitle repeats the amount and source currency as they were understood, not the raw
    // text, so the user can see what was converted.
    item.subtitle = Calculator::format(amount) + u' ' + from.toUpper() + QStringLiteral(" · ECB rate");
    item.icon = ItemIcon::symbol(QStringLiteral("dollarsign.square.fill"), QStringLiteral("yellow"));
    item.kind = QStringLiteral("Currency");
    item.actions = RootRows::answerActions(m_launcher, title);
    item.detail = ResultDetail::big(title, trimmedQuery);
    return item;
}

// ---- applications ----

AppSource::AppSource(LauncherContext& context, LauncherHandle launcher)
    : m_context(context), m_launcher(std::move(launcher))
{
}

void AppSource::setApps(const QList<InstalledApp>& apps)
{
    // Both lists are filled from the same argument in the same order, so the index of a candidate
    // is also the index of its app. Candidates keep the default availability, which is true.
    m_apps = apps;
    m_candidates.clear();
    m_candidates.reserve(apps.size());
    for (const InstalledApp& app : apps)
        m_candidates.append(RootCandidate { RootRows::appID(app), app.name, app.keywords });
}

ResultItem AppSource::row(qsizetype index)
{
    // The index must come from the current candidates; it is not checked here.
    const InstalledApp& app = m_apps[index];
    // The running programs are asked for when the first app row is built and reused while
    // m_running is set, so building ten rows asks the platform once. A search that shows no app
    // row does not ask at all.
    if (!m_running)
        m_running = LauncherPlatform::runningKeys(m_context.platform().runningApplicationIDs());
    return item(app, LauncherPlatform::isRunning(app, *m_running));
}

ResultItem AppSource::item(const InstalledApp& app, bool running) const
{
    const Model& model = m_launcher;
    const QString path = app.url.toLocalFile();
    ResultItem item;
    item.id = RootRows::appID(app);
    item.title = app.name;
    item.icon = ItemIcon::app(app.url);
    item.kind = QStringLiteral("Application");
    // Desktop entries carry search words of their own ("Keywords"); they find the entry as
    // its name does.
    item.keywords = app.keywords;
    item.actions = {
        ItemAction(QStringLiteral("Open"), PanelKeys::returnKey, QStringLiteral("arrow.up.forward.app"),
                   [model, app] {
                       if (model)
                           model.context().platform().openApplication(app);
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Show in Files"), PanelKeys::commandReturn, QStringLiteral("folder"),
                   [model, path] {
                       if (model)
                           model.context().platform().revealFile(QUrl::fromLocalFile(path));
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Copy Path"), PanelKeys::commandShift(Qt::Key_C), QStringLiteral("doc.on.doc"),
                   [model, path] {
                       if (model)
                           model->copyText(path);
                       return ActionOutcome::close();
                   }),
    };
    // Both conditions are needed: an app without a bundle id gets neither the "Running" label nor
    // the quit actions, even when it is reported as running.
    if (running && app.bundleID) {
        item.accessory = QStringLiteral("Running");
        // Shared by the two quit actions, which differ only in `force`. Each action stores its own
        // copy, because this local is gone by the time the action runs.
        const auto quit = [model, app](bool force) {
            if (!model)
                return ActionOutcome::stay();
            const std::expected<void, QString> sent = model.context().platform().quitApplication(app, force);
            if (!sent)
                model->showFailure(sent.error());
            // The panel stays open whether or not the request could be sent, so a failure message
            // remains visible.
            return ActionOutcome::stay();
        };
        item.actions.append(ItemAction(QStringLiteral("Quit ") + app.name, std::nullopt, QStringLiteral("xmark.circle"),
                                       [quit] { return quit(false); }));
        item.actions.append(ItemAction(QStringLiteral("Force Quit ") + app.name, std::nullopt,
                                       QStringLiteral("exclamationmark.octagon"), [quit] { return quit(true); }, true));
    }
    return item;
}

// ---- commands ----

const QStringList& CommandSource::homeIDs()
{
    // Used as a set: these ids decide which commands are offered, while their order on screen
    // follows the command list, not this one.
    static const QStringList ids {
        QStringLiteral("cmd.clipboard"), QStringLiteral("cmd.ai"),       QStringLiteral("cmd.files"),
        QStringLiteral("cmd.note"),      QStringLiteral("cmd.snippets"), QStringLiteral("cmd.monitor"),
    };
    return ids;
}

void CommandSource::load()
{
    // Every method that reads the commands calls load() first, so callers may use them in any
    // order and the list is still built once.
    if (m_loaded)
        return;
    m_loaded = true;
    // Without a callback the source is simply empty. The items are kept whole, as rows and home
    // rows are copies of them.
    m_items = m_itemsOf ? m_itemsOf() : QList<ResultItem>();
    m_candidates.clear();
    m_candidates.reserve(m_items.size());
    // Availability is passed on here, which lets the search place commands the desktop cannot
    // perform below the others.
    for (const ResultItem& item : std::as_const(m_items))
        m_candidates.append(RootCandidate { item.id, item.title, item.keywords, item.isAvailable });
}

std::optional<ResultItem> CommandSource::instantAnswer(const QString& trimmedQuery)
{
    // Independent of load(): the answer depends on the query and not on the list of commands.
    // Without a callback there is none.
    return m_volumeItem ? m_volumeItem(trimmedQuery) : std::nullopt;
}

const QList<RootCandidate>& CommandSource::candidates()
{
    load();
    return m_candidates;
}

ResultItem CommandSource::row(qsizetype index)
{
    load();
    return m_items[index];
}

QList<ResultItem> CommandSource::homeRows()
{
    load();
    QList<ResultItem> home;
    for (const ResultItem& command : std::as_const(m_items)) {
        // An id in homeIDs() that no loaded command has is just missing from the result.
        if (homeIDs().contains(command.id))
            home.append(command);
    }
    return home;
}

// ---- quicklinks ----

QuicklinkSource::QuicklinkSource(LauncherContext& context, LauncherHandle launcher)
    : m_context(context), m_launcher(std::move(launcher))
{
}

const QList<Quicklink>& QuicklinkSource::current()
{
    // The preferences are read when first needed; matching and candidates then share this copy, so
    // both see the same quicklinks. The returned reference is valid as long as m_current is not
    // reset.
    if (!m_current)
        m_current = m_context.preferences().quicklinks();
    return *m_current;
}

std::optional<ResultItem> QuicklinkSource::instantAnswer(const QString& trimmedQuery)
{
    const std::optional<Quicklink::Match> match = Quicklink::match(trimmedQuery, current());
    // Three things are needed: a matching alias, a quicklink with a place for text, and some text
    // to put there. With the alias "g", "g cats" gives a row for "cats", while "g" alone gives
    // none and is left to the ranked rows.
    if (!match || !match->quicklink.takesQuery() || match->rest.isEmpty())
        return std::nullopt;
    return queryItem(match->quicklink, match->rest);
}

const QList<RootCandidate>& QuicklinkSource::candidates()
{
    const QList<Quicklink>& quicklinks = current();
    // Qt lists share their data until one is changed. m_prepared holds a share of the list it was
    // copied from, so its memory cannot be reused, and a change to the other list has to move to
    // new memory. The same address and size therefore mean the same contents, without comparing
    // entries.
    if (quicklinks.constData() == m_prepared.constData() && quicklinks.size() == m_prepared.size())
        return m_candidates;
    // Stored together with the candidates because row() looks up its index in this list, not in
    // current().
    m_prepared = quicklinks;
    m_candidates.clear();
    m_candidates.reserve(quicklinks.size());
    for (const Quicklink& quicklink : quicklinks)
        m_candidates.append(RootCandidate { RootRows::quicklinkID(quicklink), quicklink.name, { quicklink.alias } });
    return m_candidates;
}

ResultItem QuicklinkSource::row(qsizetype index)
{
    return item(m_prepared[index]);
}

ResultItem QuicklinkSource::queryItem(const Quicklink& quicklink, const QString& rest) const
{
    const Model& model = m_launcher;
    // May be empty when the text does not give a valid address; the row then has no subtitle, and
    // its action just closes the panel.
    const std::optional<QUrl> url = quicklink.url(rest);
    ResultItem item;
    // The suffix sets this row apart from the ranked row of the same quicklink, which can be in
    // the list at the same time.
    item.id = RootRows::quicklinkID(quicklink) + QStringLiteral(".query");
    item.title = quicklink.name + QStringLiteral(": ") + rest;
    // Addresses without a host, such as files and folders, leave the subtitle unset.
    if (url && !url->host().isEmpty())
        item.subtitle = url->host();
    item.icon = ItemIcon::symbol(QStringLiteral("link.circle.fill"), QStringLiteral("blue"));
    item.kind = QStringLiteral("Quicklink");
    item.actions = {
        openUrlAction(model, url),
    };
    return item;
}

ResultItem QuicklinkSource::item(const Quicklink& quicklink) const
{
    const Model& model = m_launcher;
    const bool takesQuery = quicklink.takesQuery();
    ResultItem item;
    item.id = RootRows::quicklinkID(quicklink);
    item.title = quicklink.name;
    // For the alias "g" this reads "Type “g …” to search". A quicklink without a place for text
    // shows its address template instead.
    item.subtitle = takesQuery ? QStringLiteral("Type “") + quicklink.alias + QStringLiteral(" …” to search")
                               : quicklink.templateText;
    // The prefix "http" also covers "https"; any other template gets the folder icon.
    item.icon = ItemIcon::symbol(quicklink.templateText.startsWith(QStringLiteral("http")) ? QStringLiteral("link.circle.fill")
                                                                                           : QStringLiteral("folder.fill"),
                                 QStringLiteral("blue"));
    item.kind = QStringLiteral("Quicklink");
    item.accessory = quicklink.alias;
    item.keywords = { quicklink.alias };
    if (takesQuery) {
        // The field then holds the alias and a space, ready for the text to look up.
        item.actions = {
            ItemAction(QStringLiteral("Open with Query"), PanelKeys::returnKey, QStringLiteral("arrow.up.right.square"),
                       [query = quicklink.alias + u' '] { return ActionOutcome::stay().withQuery(query); }),
        };
    } else {
        // There is no place for text in this template, so an empty string is enough. The address
        // is worked out when the row is built, not when the action runs.
        const std::optional<QUrl> url = quicklink.url(QString());
        item.actions = {
            openUrlAction(model, url),
        };
    }
    return item;
}

// ---- scripts ----

ScriptSource::ScriptSource(LauncherHandle launcher) : m_launcher(std::move(launcher)) {}

void ScriptSource::setScripts(const QList<ScriptCommand>& scripts)
{
    // As with the apps, both lists come from the same argument in the same order, so an index fits
    // both. Scripts have no search words and are found by their title.
    m_scripts = scripts;
    m_candidates.clear();
    m_candidates.reserve(scripts.size());
    for (const ScriptCommand& script : scripts)
        m_candidates.append(RootCandidate { RootRows::scriptID(script), script.title, {} });
}

ResultItem ScriptSource::row(qsizetype index)
{
    const ScriptCommand& script = m_scripts[index];
    const Model& model = m_launcher;
    ResultItem item;
    item.id = RootRows::scriptID(script);
    item.title = script.title;
    item.subtitle = QFileInfo(script.url.toLocalFile()).fileName();
    item.icon = script.icon ? ItemIcon::emoji(*script.icon)
                            : ItemIcon::symbol(QStringLiteral("terminal.fill"), QStringLiteral("gray"));
    item.kind = QStringLiteral("Script");
    item.actions = {
        ItemAction(QStringLiteral("Run Script"), PanelKeys::returnKey, QStringLiteral("play.fill"),
                   [model, script] {
                       // A script that wants an argument is not run yet: the panel switches to the
                       // mode that asks for it, taking the script along. This needs no launcher,
                       // so it comes before the test of the handle.
                       if (script.argumentPlaceholder)
                           return ActionOutcome::switchMode(LauncherMode::scriptArgument(script));
                       if (model)
                           model->runScript(script, std::nullopt);
                       // A silent script closes the panel at once; the other modes keep it open.
                       return script.mode == ScriptCommand::Mode::silent ? ActionOutcome::close() : ActionOutcome::stay();
                   }),
        ItemAction(QStringLiteral("Edit Script"), std::nullopt, QStringLiteral("pencil"),
                   [model, url = script.url] { return RootRows::open(model, url); }),
    };
    return item;
}

// ---- snippets ----

SnippetSource::SnippetSource(LauncherContext& context, const RootRows& rows) : m_context(context), m_rows(rows) {}

const QList<RootCandidate>& SnippetSource::candidates()
{
    const QList<Snippet> snippets = m_context.preferences().snippets();
    // The same comparison of shared list data as in QuicklinkSource::candidates(): an unchanged
    // list costs one read of the preferences and no rebuilding.
    if (snippets.constData() == m_prepared.constData() && snippets.size() == m_prepared.size())
        return m_candidates;
    // Keeps the exact list that the candidates were made from, so that row() finds the right
    // snippet even if the preferences change between scoring and building.
    m_prepared = snippets;
    m_candidates.clear();
    m_candidates.reserve(snippets.size());
    for (const Snippet& snippet : snippets)
        m_candidates.append(RootCandidate { RootRows::snippetID(snippet), snippet.name, { snippet.keyword } });
    return m_candidates;
}

ResultItem SnippetSource::row(qsizetype index)
{
    // Must follow a call of candidates(), which fills m_prepared; before that there is no entry to
    // index.
    return m_rows.snippetItem(m_prepared[index]);
}
