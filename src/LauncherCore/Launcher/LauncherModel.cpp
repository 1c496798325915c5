/*
 * Holds the launcher panel's state and connects its typed text, modes and rows to the services
 * behind them. Changes of query, mode or data lead to refresh(), which builds sections for the
 * current mode, settles the selection and fills the result list. Running a row goes through run()
 * and apply(), whose outcome may switch mode, set the query, close or paste. Application scans,
 * file searches, scripts, AI replies and screen captures finish later and come back through
 * callbacks, many of which check that the mode or text still wants them.
 */
#include "LauncherCore/Launcher/LauncherModel.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/AppIndex/AppIndex.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Conversion/CurrencyConverter.h"
#include "LauncherCore/FileSearch/FileSearch.h"
#include "LauncherCore/Launcher/CurrencyLookup.h"
#include "LauncherCore/FileSearch/FileSearchRunner.h"
#include "LauncherCore/Launcher/FileSearchScheduler.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "LauncherCore/Launcher/ModeLists.h"
#include "LauncherCore/Launcher/RootRows.h"
#include "LauncherCore/Launcher/RootSearch.h"
#include "LauncherCore/Launcher/RootSources.h"
#include "LauncherCore/Preferences/KeyLabel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "LauncherCore/Support/WhenReady.h"
#include "LauncherCore/Text/Graphemes.h"
#include "VantrelCore/SystemMetrics/ProcessControl.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcLauncher, "com.vantrel.launcher.launcher")

const QString runningText = QStringLiteral("Running…");

// An empty folder means none was named, so the chat is built without one.
std::unique_ptr<AIChatModel> makeChat(Preferences& preferences, const QString& folder)
{
    if (folder.isEmpty())
        return std::make_unique<AIChatModel>(preferences);
    return std::make_unique<AIChatModel>(preferences, folder);
}

std::unique_ptr<SystemMonitorModel> makeMonitor(const std::optional<SystemMonitorModel::Options>& options)
{
    if (options)
        return std::make_unique<SystemMonitorModel>(*options);
    return std::make_unique<SystemMonitorModel>();
}

} // namespace

LauncherModel::LauncherModel(Preferences& preferences, ClipboardStore* clipboard, Services services, QObject* parent)
    : QObject(parent),
      m_preferences(preferences),
      m_clipboard(clipboard),
      m_platform(services.platform),
      m_confirm(services.confirm),
      m_clock(services.clock ? services.clock : &LauncherClock::system()),
      m_scanApplications(std::move(services.scanApplications)),
      m_terminateProcess(std::move(services.terminateProcess)),
      m_chat(makeChat(preferences, services.chatHistoryFolder)),
      m_monitor(makeMonitor(services.monitor)),
      m_files(new FileSearchScheduler(*this,
                                      services.fileSearch ? std::move(services.fileSearch) : std::make_unique<FileSearch>(),
                                      this)),
      m_results(new ResultListModel(this))
{
    // The platform and the confirmation dialog must be supplied; the clock, file search, currency
    // converter, scanner and process function fall back to the real ones.
    Q_ASSERT(m_platform && m_confirm);
    if (!m_scanApplications)
        m_scanApplications = [] { return AppIndex::scan(AppIndex::searchRoots()); };
    if (!m_terminateProcess)
        m_terminateProcess = [](const ProcessSample& process) { return ProcessControl::terminate(process); };

    // Built before the sources and lists, since SnippetSource, RootSearch and ModeLists all take a
    // reference to it.
    m_rows = std::make_unique<RootRows>(*this, *m_files);
    {
        auto conversions = std::make_unique<ConversionSource>(
            *this, handle(), services.currency ? *services.currency : CurrencyConverter::shared());
        auto apps = std::make_unique<AppSource>(*this, handle());
        auto commands = std::make_unique<CommandSource>();
        auto scripts = std::make_unique<ScriptSource>(handle());
        // Plain pointers are taken before the moves below empty the unique_ptrs. The sources are
        // then owned through m_root, and these pointers serve to feed them apps, scripts and
        // commands later.
        m_conversionSource = conversions.get();
        m_appSource = apps.get();
        m_commandSource = commands.get();
        m_scriptSource = scripts.get();
        // Answers show in this order, and rows of equal score rank in it.
        std::vector<std::unique_ptr<RootSource>> sources;
        sources.push_back(std::make_unique<CalculatorSource>(*this, handle()));
        sources.push_back(std::move(conversions));
        sources.push_back(std::move(apps));
        sources.push_back(std::move(commands));
        sources.push_back(std::make_unique<QuicklinkSource>(*this, handle()));
        sources.push_back(std::move(scripts));
        sources.push_back(std::make_unique<SnippetSource>(*this, *m_rows));
        m_root = std::make_unique<RootSearch>(*this, *m_rows, *m_files, std::move(sources));
    }
    m_lists = std::make_unique<ModeLists>(*this, *this, *m_rows, *m_files, m_clipboard, *m_monitor);
    // Reads m_apps at the time of each call, so icons follow the latest scan. A path that belongs
    // to no scanned application gives an empty string.
    m_results->setAppIconLookup([this](const QString& path) {
        for (const InstalledApp& app : m_apps) {
            if (app.url.toLocalFile() == path)
                return app.icon;
        }
        return QString();
    });

    connect(m_files, &FileSearchScheduler::resultsChanged, this, &LauncherModel::refresh);
    connect(m_files, &FileSearchScheduler::searchingChanged, this, &LauncherModel::isSearchingFilesChanged);
    // The lookup was made for trimmed text, so the query is trimmed the same way before comparing.
    // An answer to text that has since changed causes no rebuild.
    connect(&m_conversionSource->currency(), &CurrencyLookup::answered, this, [this](const QString& trimmedQuery) {
        if (LocalizedText::trimmedSpaces(m_query) == trimmedQuery)
            refresh();
    });
    // An update may arrive after the mode has changed; rebuilding then would only disturb another
    // list.
    m_monitor->setOnUpdate([self = QPointer<LauncherModel>(this)] {
        if (self && self->m_mode.kind() == LauncherMode::Kind::monitor)
            self->refresh();
    });

    reloadAppsIfNeeded(true);
}

LauncherModel::~LauncherModel() = default;

// The handle watches this object as its owner, so it turns false when the model is destroyed, even
// if a row still holds it.
LauncherHandle LauncherModel::handle()
{
    return LauncherHandle(this, *this, *this);
}

// ---- state ----

void LauncherModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    // Sent before the rows are rebuilt: a listener that reads the sections during this signal
    // still sees those of the previous text.
    emit queryChanged();
    // A new query starts from its best row, or "2+2" would keep an earlier keystroke's "Ask AI".
    m_selectedID.reset();
    m_selectionChosen = false;
    refresh();
}

void LauncherModel::setFieldToken(int token)
{
    m_fieldToken = token;
    emit fieldTokenChanged();
}

// The token is a counter rather than a flag, so asking for focus twice in a row signals twice.
void LauncherModel::focusField()
{
    setFieldToken(m_fieldToken + 1);
}

// Leaves m_selectionChosen alone. Callers that act for the user set it themselves, or the next
// refresh() moves the selection back to the first row.
void LauncherModel::setSelectedID(const std::optional<QString>& id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    m_results->setSelectedID(m_selectedID);
    emit selectedIDChanged();
    emit selectedItemChanged();
}

// A non-empty id counts as the user's choice and survives rebuilds; an empty one clears the
// selection and lets the next refresh() pick the first row.
void LauncherModel::setSelectedIDText(const QString& id)
{
    m_selectionChosen = !id.isEmpty();
    setSelectedID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

void LauncherModel::setShowingActions(bool showing)
{
    if (showing == m_showingActions)
        return;
    m_showingActions = showing;
    emit showingActionsChanged();
}

void LauncherModel::setToast(const std::optional<QString>& toast, bool failure)
{
    // The failure flag is compared as well, so the same text shown first as a plain toast and then
    // as a failure still signals a change.
    if (toast == m_toast && failure == m_toastIsFailure)
        return;
    m_toast = toast;
    m_toastIsFailure = failure;
    emit toastChanged();
}

void LauncherModel::setScriptOutput(const std::optional<QString>& output)
{
    if (output == m_scriptOutput)
        return;
    m_scriptOutput = output;
    emit scriptOutputChanged();
}

bool LauncherModel::isQueryLongEnoughForFiles() const
{
    return ModeLists::isLongEnoughForFiles(m_query);
}

bool LauncherModel::isSearchingFiles() const
{
    return m_files->isSearching();
}

const QList<QUrl>& LauncherModel::fileResults() const
{
    return m_files->results();
}

QList<ResultItem> LauncherModel::allItems() const
{
    QList<ResultItem> items;
    for (const ResultSection& section : m_sections)
        items.append(section.items);
    return items;
}

// Falls back to the first row when the selected id is unset or no longer listed, and is empty only
// when there are no rows. It returns a copy, which stays valid while an action rebuilds
// m_sections.
std::optional<ResultItem> LauncherModel::selectedItem() const
{
    const ResultItem* first = nullptr;
    for (const ResultSection& section : m_sections) {
        for (const ResultItem& item : section.items) {
            if (m_selectedID && item.id == *m_selectedID)
                return item;
            if (!first)
                first = &item;
        }
    }
    if (first)
        return *first;
    return std::nullopt;
}

QString LauncherModel::modeName() const
{
    return toString(m_mode.kind());
}

QString LauncherModel::modeTitle() const
{
    return m_mode.title().value_or(QString());
}

QString LauncherModel::placeholder() const
{
    return m_mode.placeholder();
}

// Unlike selectedItem(), this has no fallback to the first row: without a selected id it answers
// -1.
int LauncherModel::selectedRow() const
{
    return m_selectedID ? m_results->rowOfItem(*m_selectedID) : -1;
}

// The list keeps the order of the item's actions, so a position in it is the index runAction()
// expects.
QVariantList LauncherModel::selectedActions() const
{
    QVariantList actions;
    if (const std::optional<ResultItem> item = selectedItem()) {
        for (const ItemAction& action : item->actions) {
            actions.append(QVariantMap {
                { QStringLiteral("title"), action.title },
                { QStringLiteral("shortcut"),
                  action.shortcut ? KeyLabel::text(*action.shortcut, KeyLabel::Place::panel) : QString() },
                { QStringLiteral("icon"), action.icon },
                { QStringLiteral("isDestructive"), action.isDestructive },
            });
        }
    }
    return actions;
}

QVariantMap LauncherModel::selectedDetail() const
{
    const std::optional<ResultItem> item = selectedItem();
    if (!item || !item->detail)
        return {};
    const ResultDetail& detail = *item->detail;
    QString kind;
    switch (detail.kind()) {
    case ResultDetail::Kind::text:
        kind = QStringLiteral("text");
        break;
    case ResultDetail::Kind::image:
        kind = QStringLiteral("image");
        break;
    case ResultDetail::Kind::big:
        kind = QStringLiteral("big");
        break;
    }
    return {
        { QStringLiteral("kind"), kind },
        { QStringLiteral("value"), detail.value() },
        { QStringLiteral("url"), detail.url() },
        { QStringLiteral("caption"), detail.caption() },
    };
}

// ---- rebuilding ----

QList<ResultSection> LauncherModel::buildSections()
{
    switch (m_mode.kind()) {
    case LauncherMode::Kind::aiSelection:
        return m_lists->aiSelectionSections(m_mode.selection());
    case LauncherMode::Kind::root:
        return m_root->sections();
    case LauncherMode::Kind::clipboard:
        return m_lists->clipboardSections();
    case LauncherMode::Kind::files:
        return m_lists->filesSections();
    case LauncherMode::Kind::aiHistory:
        return m_lists->aiHistorySections();
    case LauncherMode::Kind::snippets:
        return m_lists->snippetSections();
    case LauncherMode::Kind::monitor:
        return m_lists->monitorSections();
    // These modes have no rows, so runPrimary() finds no item in them; a script argument is
    // submitted through runScriptArgument() instead.
    case LauncherMode::Kind::scriptArgument:
    case LauncherMode::Kind::aiChat:
        return {};
    }
    return {};
}

// Rebuilds the rows for the current mode and carries the selection over by id, not by position.
// With b chosen in a, b, c, a rebuild to c, b keeps b, while a rebuild to c, d selects c and
// forgets that the user had chosen.
void LauncherModel::refresh()
{
    m_sections = buildSections();
    // Until the user picks a row, Return acts on the first one: an answer arriving later (files,
    // a conversion) must not leave the selection on a row that is no longer the best.
    if (!m_selectionChosen)
        m_selectedID.reset();
    bool kept = false;
    const ResultItem* first = nullptr;
    for (const ResultSection& section : m_sections) {
        for (const ResultItem& item : section.items) {
            if (!first)
                first = &item;
            if (m_selectedID && item.id == *m_selectedID) {
                kept = true;
                break;
            }
        }
        if (kept)
            break;
    }
    // The chosen row is gone, or none was chosen. The first row takes over, and clearing the flag
    // lets later rebuilds follow the best row again. With no rows the selection is empty.
    if (!kept) {
        m_selectedID = first ? std::optional<QString>(first->id) : std::nullopt;
        m_selectionChosen = false;
    }
    m_results->setSections(m_sections, m_selectedID);
    emit sectionsChanged();
    // The selected row may have moved even when its id stayed.
    emit selectedIDChanged();
    emit selectedItemChanged();
}

// Moves through the rows of all sections as one list and stops at either end instead of wrapping.
// With five rows, index 3 and step 4, the target 7 is clamped to 4. A selection that is not listed
// counts as index 0.
void LauncherModel::moveSelection(int step)
{
    const QList<ResultItem> items = allItems();
    if (items.isEmpty())
        return;
    qsizetype current = 0;
    if (m_selectedID) {
        const auto found = std::find_if(items.cbegin(), items.cend(),
                                        [&](const ResultItem& item) { return item.id == *m_selectedID; });
        if (found != items.cend())
            current = found - items.cbegin();
    }
    const qsizetype target = std::clamp<qsizetype>(current + step, 0, items.size() - 1);
    // Set even when the clamp leaves the selection where it was: pressing up on the first row pins
    // that row against later rebuilds.
    m_selectionChosen = true;
    setSelectedID(items[target].id);
}

// ---- running rows ----

void LauncherModel::runPrimary()
{
    const std::optional<ResultItem> item = selectedItem();
    if (item && !item->actions.isEmpty())
        run(item->actions[0], *item);
}

// Needs at least two actions; a row with one does nothing here rather than running its primary
// action.
void LauncherModel::runSecondary()
{
    const std::optional<ResultItem> item = selectedItem();
    if (item && item->actions.size() >= 2)
        run(item->actions[1], *item);
}

void LauncherModel::runAction(int index)
{
    const std::optional<ResultItem> item = selectedItem();
    if (item && index >= 0 && index < item->actions.size())
        run(item->actions[index], *item);
}

// Returns true only when an action of the selected row ran, so the caller can tell whether the key
// was used. If two actions share a chord, the first wins.
bool LauncherModel::runShortcut(QKeyCombination chord)
{
    if (!PanelKeys::isChord(chord))
        return false;
    const std::optional<ResultItem> item = selectedItem();
    if (!item)
        return false;
    for (const ItemAction& action : item->actions) {
        if (action.shortcut == chord) {
            run(action, *item);
            return true;
        }
    }
    return false;
}

// Records the use before performing the action, so a rebuild caused by the outcome already ranks
// with it. An action without a function counts as "stay". Both references point into the caller's
// copy of the item, not into m_sections, which the action may replace.
void LauncherModel::run(const ItemAction& action, const ResultItem& item)
{
    m_usage.record(item.id, m_clock->now());
    setShowingActions(false);
    apply(action.perform ? action.perform() : ActionOutcome::stay());
}

void LauncherModel::apply(const ActionOutcome& outcome)
{
    // The mode goes first because setMode() empties the query. For a switch to files that carries
    // the query "pdf", the field is cleared and then filled; the other order would lose the text.
    if (outcome.kind() == ActionOutcome::Kind::switchMode)
        setMode(outcome.mode());
    if (outcome.query()) {
        setQuery(*outcome.query());
        focusField();
    }
    switch (outcome.kind()) {
    case ActionOutcome::Kind::switchMode:
        break;
    case ActionOutcome::Kind::close:
        close();
        break;
    // Rebuilds even if the query was unchanged, since the action may have altered what the rows
    // show.
    case ActionOutcome::Kind::stay:
        refresh();
        break;
    case ActionOutcome::Kind::closeAndPaste:
        closeAndPaste();
        break;
    }
}

void LauncherModel::closeAndPaste()
{
    close();
    pasteIntoPrevious();
}

// Without the permission nothing is pasted and the user is pointed to it; the clipboard keeps its
// content, so pasting by hand still works.
void LauncherModel::pasteIntoPrevious()
{
    if (!m_platform->isAccessibilityTrusted()) {
        m_platform->postNeedsPermissions();
        return;
    }
    m_platform->paste(m_previousApp);
}

// ---- modes and panel life ----

void LauncherModel::setMode(const LauncherMode& mode)
{
    // Set before anything below can rebuild, because buildSections() chooses its list by it.
    m_mode = mode;
    // Every opening of a list starts on its first row (the newest clipboard entry, not the one
    // pasted last time).
    m_selectionChosen = false;
    emit modeChanged();
    focusField();
    setShowingActions(false);
    setScriptOutput(std::nullopt);
    // The monitor runs only while its list is shown; each switch to another mode stops it.
    if (mode.kind() == LauncherMode::Kind::monitor)
        m_monitor->start();
    else
        m_monitor->stop();
    // Either branch rebuilds the rows. setQuery() returns early when the text is unchanged, so an
    // already empty query needs refresh() called directly, or the old mode's rows would stay.
    if (m_query.isEmpty()) {
        refresh();
    } else {
        setQuery(QString());
        focusField();
    }
}

// Knows only the modes that need no further data. The script argument and AI selection modes carry
// a script or a selection, so they cannot be opened by name. An unknown name leaves the mode as it
// is.
bool LauncherModel::switchMode(const QString& name)
{
    static const QHash<QString, LauncherMode> modes {
        { QStringLiteral("root"), LauncherMode::root() },
        { QStringLiteral("clipboard"), LauncherMode::clipboard() },
        { QStringLiteral("files"), LauncherMode::files() },
        { QStringLiteral("snippets"), LauncherMode::snippets() },
        { QStringLiteral("monitor"), LauncherMode::monitor() },
        { QStringLiteral("aiChat"), LauncherMode::aiChat() },
        { QStringLiteral("aiHistory"), LauncherMode::aiHistory() },
    };
    const auto found = modes.constFind(name);
    if (found == modes.cend())
        return false;
    setMode(*found);
    return true;
}

// Undoes one layer per call. In files mode with "pdf" typed and the actions open, the first call
// closes the actions, the second returns to the root and clears the text, and the third closes the
// panel.
void LauncherModel::goBack()
{
    if (m_showingActions) {
        setShowingActions(false);
    } else if (m_mode.kind() != LauncherMode::Kind::root) {
        setMode(LauncherMode::root());
    } else if (m_query.isEmpty()) {
        close();
    } else {
        setQuery(QString());
        focusField();
    }
}

// Gathers fresh data before the panel appears. setMode() comes last because it rebuilds the rows,
// which should already see the newly loaded scripts and whatever the hook prepared.
void LauncherModel::prepareForShow(const LauncherMode& mode)
{
    reloadAppsIfNeeded(false);
    m_scripts = ScriptCommand::load(m_preferences.scriptsFolder());
    m_scriptSource->setScripts(m_scripts);
    if (m_prepareHook)
        m_prepareHook();
    refreshDeviceState();
    setShowingActions(false);
    // Passes the current failure flag on, so clearing the text does not also change the toast's
    // look.
    setToast(std::nullopt, m_toastIsFailure);
    setScriptOutput(std::nullopt);
    setMode(mode);
}

// Rescans the installed applications when forced or when the last scan started more than 60 s ago;
// at exactly 60000 ms it still waits.
void LauncherModel::reloadAppsIfNeeded(bool force)
{
    const QDateTime now = m_clock->now();
    if (!force && m_appsScannedAt
        && m_appsScannedAt->msecsTo(now) <= std::chrono::milliseconds(appRescanInterval).count())
        return;
    // Stamped when the scan starts, not when it ends, so showing the panel again during a slow
    // scan does not start another.
    m_appsScannedAt = now;
    // The scan runs on a worker thread and its result is applied through whenReady(). Until then
    // the previous list stays in use.
    whenReady(QtConcurrent::run(m_scanApplications), this, [this](QList<InstalledApp> apps) {
        setApps(std::move(apps));
        if (m_mode.kind() == LauncherMode::Kind::root)
            refresh();
    });
}

// The list is kept here for the icon lookup and also given to the source that searches it; both
// must change together.
void LauncherModel::setApps(QList<InstalledApp> apps)
{
    m_apps = std::move(apps);
    m_appSource->setApps(m_apps);
}

void LauncherModel::refreshDeviceState()
{
    if (!m_deviceStateReader)
        return;
    // The reader may call back after the model is gone, hence the guarded pointer.
    m_deviceStateReader([self = QPointer<LauncherModel>(this)] {
        if (self)
            self->refresh();
    });
}

void LauncherModel::showToast(const QString& text)
{
    present(text, false);
}

void LauncherModel::showFailure(const QString& text)
{
    present(text, true);
}

void LauncherModel::present(const QString& text, bool failure)
{
    setToast(text, failure);
    // The timer clears only the text it was started for. If "Copied" appears at 0 ms and "Done" at
    // 1000 ms, the timer at 2200 ms leaves "Done" alone, and its own ends it at 3200 ms.
    m_clock->schedule(toastDuration, this, [this, text] {
        if (m_toast == text)
            setToast(std::nullopt, m_toastIsFailure);
    });
}

// The panel's owner supplies this hook, like those for settings, the note and commands on a
// selection; while it is unset the call does nothing.
void LauncherModel::close()
{
    if (m_close)
        m_close();
}

void LauncherModel::openSettings()
{
    if (m_openSettings)
        m_openSettings();
}

void LauncherModel::toggleNote()
{
    if (m_toggleNote)
        m_toggleNote();
}

void LauncherModel::runCommandOnSelection(const AICommand& command)
{
    if (m_runCommandOnSelection)
        m_runCommandOnSelection(command);
}

void LauncherModel::setCommandItems(CommandItems items)
{
    m_commandSource->setItems(std::move(items));
}

void LauncherModel::setVolumeItem(VolumeItem item)
{
    m_commandSource->setVolumeItem(std::move(item));
}

// ---- clipboard ----

void LauncherModel::copyText(const QString& text)
{
    m_platform->writeText(text);
}

// Links and colours go back as plain text. An image item without an image URL writes nothing, so
// the clipboard keeps what it had.
void LauncherModel::write(const ClipboardItem& item)
{
    switch (item.kind) {
    case ClipboardItem::Kind::file:
        m_platform->writeFile(QUrl::fromLocalFile(item.text));
        break;
    case ClipboardItem::Kind::image:
        if (const std::optional<QString> image = item.imageURL())
            m_platform->writeImage(*image);
        break;
    case ClipboardItem::Kind::text:
    case ClipboardItem::Kind::link:
    case ClipboardItem::Kind::color:
        m_platform->writeText(item.text);
        break;
    }
}

// ---- files ----

ResultItem LauncherModel::fileItem(const QUrl& file) const
{
    return m_rows->fileItem(file);
}

// ---- scripts ----

void LauncherModel::runScript(const ScriptCommand& script, const std::optional<QString>& argument)
{
    setScriptOutput(runningText);
    // The mode is copied because `script` is a reference that may be gone by the time the run
    // finishes. A failure is shown as script output in either mode, as a toast would soon vanish.
    whenReady(script.run(argument), this, [this, mode = script.mode](const ScriptResult& result) {
        if (!result) {
            setScriptOutput(result.error().description());
        } else if (mode == ScriptCommand::Mode::silent) {
            // The toast is cut by graphemes, up to 80, so a character made of several code points
            // is not split.
            showToast(result->isEmpty() ? QStringLiteral("Done")
                                        : Graphemes::left(*result, silentScriptToastLength));
        } else {
            setScriptOutput(result->isEmpty() ? QStringLiteral("Done. The script printed nothing.") : *result);
        }
    });
}

// Passes the typed text untrimmed, so spaces the user entered reach the script. In other modes it
// does nothing.
void LauncherModel::runScriptArgument()
{
    if (m_mode.kind() == LauncherMode::Kind::scriptArgument && m_mode.script())
        runScript(*m_mode.script(), m_query);
}

// ---- AI ----

void LauncherModel::startNewChat(const QList<QByteArray>& attachments, const std::optional<QString>& selection,
                                 const std::optional<QString>& providerID, const std::optional<QString>& model)
{
    // The fresh chat comes first, so the attachments, selection and provider set below belong to
    // it and not to the previous one.
    m_chat->newChat();
    if (!attachments.isEmpty())
        m_chat->setAttachments(attachments);
    if (selection)
        m_chat->setSelection(selection);
    // Either value alone makes an override; the missing one goes in as an empty string.
    if (providerID || model)
        m_chat->setProviderOverride(AIChatModel::ProviderOverride { providerID.value_or(QString()), model.value_or(QString()) });
}

void LauncherModel::askAIWithQuery()
{
    // Taken as a copy before the mode switch, which empties the query. Text of spaces alone starts
    // no chat.
    const QString q = LocalizedText::trimmedSpaces(m_query);
    if (m_mode.kind() != LauncherMode::Kind::root || q.isEmpty())
        return;
    startNewChat();
    m_chat->send(q);
    setMode(LauncherMode::aiChat());
}

void LauncherModel::replaceSelection(const AICommand& command, const QString& text)
{
    // Copied now, because the panel may be opened over another application before the reply
    // arrives; the paste must go where the text was selected.
    const QVariant target = m_previousApp;
    m_chat->runSilently(command, text, [this, target](const AIChatModel::SilentResult& result) {
        if (!result) {
            m_platform->beep();
            qCWarning(lcLauncher).noquote() << "Vantrel: AI command failed: " + result.error().description();
            return;
        }
        // An empty reply leaves both the clipboard and the selected text untouched instead of
        // replacing them with nothing.
        if (result->isEmpty())
            return;
        // Written before the permission check, so the reply is on the clipboard even when it
        // cannot be pasted.
        m_platform->writeText(*result);
        if (!m_platform->isAccessibilityTrusted()) {
            m_platform->postNeedsPermissions();
            return;
        }
        m_platform->paste(target);
    });
}

// Starts a new chat with a picture of the application the panel was opened over. If the capture
// fails, the chat still opens without a picture; setMode() does not touch the toast, so the
// failure message stays visible.
void LauncherModel::askAboutScreen()
{
    if (!m_platform->canCaptureScreen()) {
        m_platform->postNeedsPermissions();
        return;
    }
    m_platform->captureFrontWindow(m_previousApp, this, [this](const std::optional<QByteArray>& image) {
        startNewChat();
        if (image)
            m_chat->setAttachments({ *image });
        else
            showFailure(QStringLiteral("Couldn't capture the screen"));
        setMode(LauncherMode::aiChat());
    });
}

// Adds the picture to the current chat instead of starting a new one; a failed capture leaves the
// chat as it was.
void LauncherModel::attachScreenToChat()
{
    if (!m_platform->canCaptureScreen()) {
        m_platform->postNeedsPermissions();
        return;
    }
    m_platform->captureFrontWindow(m_previousApp, this, [this](const std::optional<QByteArray>& image) {
        if (!image) {
            showFailure(QStringLiteral("Couldn't capture the screen"));
            return;
        }
        // Read when the capture finishes, not when it starts, so attachments added in between are
        // kept.
        QList<QByteArray> attachments = m_chat->attachments();
        attachments.append(*image);
        m_chat->setAttachments(attachments);
    });
}

// ---- processes ----

std::expected<void, VantrelError> LauncherModel::terminate(const ProcessSample& process)
{
    // The constructor fills in ProcessControl::terminate when no function was supplied, so there
    // is no check for an empty one here.
    return m_terminateProcess(process);
}
