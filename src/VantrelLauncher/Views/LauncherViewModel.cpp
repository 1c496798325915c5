/*
 * Turns the state of a LauncherModel, its chat and its preferences into the values the launcher's
 * view binds to, and turns key presses into calls on that model. Nearly all values are worked out
 * afresh when read; the signals connected in `setModel` only tell the view to read them again. The
 * object's own state is little more than the popover's action index and whether the chat had an
 * answer. Keys go from `handleKeyPress` to `handleKey`, which offers them to the open popover,
 * then to the panel, then to the chat or the selected mode's shortcuts. The getters give defaults
 * while no model is set.
 */
#include "VantrelLauncher/Views/LauncherViewModel.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Preferences/KeyLabel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/PanelKeys.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {

using Kind = LauncherMode::Kind;

QVariantMap hint(const QString& label, QKeyCombination keys)
{
    return { { QStringLiteral("label"), label }, { QStringLiteral("key"), KeyLabel::text(keys, KeyLabel::Place::panel) } };
}

} // namespace

LauncherViewModel::LauncherViewModel(QObject* parent) : QObject(parent) {}

void LauncherViewModel::setModel(LauncherModel* model)
{
    if (model == m_model)
        return;
    // The old model, its chat and its preferences may live on, so each connection is cut by hand;
    // otherwise they would keep signalling changes of a model no longer shown.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_model = model;
    // Set directly, as the signal is sent once at the end, after the new model is in place.
    m_actionIndex = 0;
    if (m_model) {
        const auto notify = [this] { emit changed(); };
        // A new mode or a popover opened or closed starts again at the first action.
        // `setActionIndex` is silent when the index is 0 already, so `changed` is sent here as
        // well.
        const auto resetIndex = [this] {
            setActionIndex(0);
            emit changed();
        };
        m_connections << connect(m_model, &LauncherModel::modeChanged, this, resetIndex)
                      << connect(m_model, &LauncherModel::showingActionsChanged, this, resetIndex)
                      << connect(m_model, &LauncherModel::sectionsChanged, this, notify)
                      << connect(m_model, &LauncherModel::selectedItemChanged, this, notify)
                      << connect(m_model, &LauncherModel::queryChanged, this, notify)
                      << connect(m_model, &LauncherModel::scriptOutputChanged, this, notify)
                      << connect(m_model, &LauncherModel::isSearchingFilesChanged, this, notify);
        AIChatModel* c = &m_model->chat();
        // Of the chat's turns only whether an answer is there shows here: a growing answer,
        // which changes the turns at every chunk, changes nothing of this view.
        m_hadAnswer = c->lastAnswer().has_value();
        const auto turnsChanged = [this, c, notify] {
            if (c->lastAnswer().has_value() == m_hadAnswer)
                return;
            m_hadAnswer = !m_hadAnswer;
            notify();
        };
        m_connections << connect(c, &AIChatModel::turnsChanged, this, turnsChanged)
                      << connect(c, &AIChatModel::isStreamingChanged, this, notify)
                      << connect(c, &AIChatModel::selectionChanged, this, notify)
                      << connect(c, &AIChatModel::conversationIDChanged, this, notify);
        Preferences* p = &m_model->preferences();
        m_connections << connect(p, &Preferences::accentChanged, this, notify)
                      << connect(p, &Preferences::selectedAgentIDChanged, this, notify)
                      << connect(p, &Preferences::agentsChanged, this, notify)
                      << connect(p, &Preferences::selectedProviderIDChanged, this, notify)
                      << connect(p, &Preferences::modelByProviderChanged, this, notify)
                      << connect(p, &Preferences::customProvidersChanged, this, notify);
    }
    emit modelChanged();
    emit changed();
    emit actionIndexChanged();
}

AIChatModel* LauncherViewModel::chat() const
{
    return m_model ? &m_model->chat() : nullptr;
}

Preferences* LauncherViewModel::preferences() const
{
    return m_model ? &m_model->preferences() : nullptr;
}

QColor LauncherViewModel::accent() const
{
    // Without preferences the default accent choice stands in.
    const std::optional<RgbColor> rgb = preferences() ? preferences()->accent().color() : AccentChoice().color();
    if (!rgb) // the desktop's own highlight colour
        return QGuiApplication::palette().color(QPalette::Highlight);
    return QColor::fromRgbF(float(rgb->red), float(rgb->green), float(rgb->blue));
}

// The order of the tests decides. Modes with a view of their own come first, then script output,
// then the selection. A mode added with its own view has to be tested before the selection, or it
// would show as Empty whenever nothing is selected.
LauncherViewModel::Content LauncherViewModel::content() const
{
    if (!m_model)
        return Content::Empty;
    const Kind mode = m_model->mode().kind();
    if (mode == Kind::scriptArgument)
        return Content::ScriptRun;
    if (mode == Kind::monitor)
        return Content::Monitor;
    if (mode == Kind::aiChat)
        return Content::Chat;
    // Output is shown only in root mode and hides the results there, even when one is selected.
    if (m_model->scriptOutput() && mode == Kind::root)
        return Content::ScriptOutput;
    const std::optional<ResultItem> selected = m_model->selectedItem();
    if (!selected)
        return Content::Empty;
    // In other modes an item with a detail still gets the plain list.
    if (selected->detail && (mode == Kind::clipboard || mode == Kind::snippets))
        return Content::ListWithDetail;
    return Content::List;
}

bool LauncherViewModel::isRootMode() const
{
    return !m_model || m_model->mode().kind() == Kind::root;
}

QString LauncherViewModel::footerLabel() const
{
    if (!m_model)
        return QStringLiteral("vantrel");
    if (m_model->mode().kind() == Kind::aiChat) {
        const AIAgent agent = preferences()->selectedAgent();
        // A provider chosen for this chat wins over the agent's own, and its model is taken with
        // it, so the two are never mixed.
        const std::optional<AIChatModel::ProviderOverride> chosen = chat()->providerOverride();
        const Preferences::ResolvedModel resolved = chosen ? preferences()->resolve(chosen->id, chosen->model)
                                                           : preferences()->resolve(agent.providerID, agent.model);
        return resolved.provider.name + QStringLiteral(" · ")
            + (resolved.model.isEmpty() ? QStringLiteral("no model") : resolved.model);
    }
    const std::optional<ResultItem> selected = m_model->selectedItem();
    return selected ? selected->kind.toLower() : QStringLiteral("vantrel");
}

QVariantList LauncherViewModel::footerHints() const
{
    if (!m_model)
        return {};
    switch (m_model->mode().kind()) {
    case Kind::scriptArgument:
        return { hint(QStringLiteral("Run"), PanelKeys::returnKey) };
    case Kind::aiChat: {
        // Return sends whether or not there is an answer; the paste hint is added in front once
        // there is one.
        const QVariantMap send = hint(QStringLiteral("Send"), PanelKeys::returnKey);
        if (!chat()->lastAnswer())
            return { send };
        const QString paste = chat()->selection() ? QStringLiteral("Replace Selection") : QStringLiteral("Paste Answer");
        return { hint(paste, PanelKeys::commandReturn), send };
    }
    default:
        break;
    }
    const std::optional<ResultItem> selected = m_model->selectedItem();
    if (!selected || selected->actions.isEmpty())
        return {};
    QVariantList hints { hint(selected->actions.first().title, PanelKeys::returnKey) };
    // With a single action the menu would offer nothing beyond the Return hint, so its hint needs
    // two.
    if (selected->actions.size() >= 2)
        hints.append(hint(QStringLiteral("Actions"), PanelKeys::command(Qt::Key_K)));
    return hints;
}

bool LauncherViewModel::isStreaming() const
{
    return chat() && chat()->isStreaming();
}

QString LauncherViewModel::emptyIcon() const
{
    const Kind mode = m_model ? m_model->mode().kind() : Kind::root;
    if (mode == Kind::files)
        return QStringLiteral("doc.text.magnifyingglass");
    if (mode == Kind::clipboard)
        return QStringLiteral("doc.on.clipboard");
    return QStringLiteral("magnifyingglass");
}

QString LauncherViewModel::emptyMessage() const
{
    if (!m_model)
        return QStringLiteral("No results");
    const QString& query = m_model->query();
    switch (m_model->mode().kind()) {
    case Kind::files:
        // The three answers follow the course of a search: text too short to start, finished with
        // nothing found, still running.
        if (!m_model->isQueryLongEnoughForFiles())
            return QStringLiteral("Search by name, or try “pdfs from this week” or “files over 1gb”.");
        if (!m_model->isSearchingFiles())
            return QStringLiteral("No files match “") + query + QStringLiteral("”.");
        return QStringLiteral("Searching…");
    case Kind::clipboard:
        return query.isEmpty() ? QStringLiteral("Copy something and it shows up here.")
                               : QStringLiteral("Nothing in your history matches.");
    default:
        return QStringLiteral("No results");
    }
}

bool LauncherViewModel::emptySearching() const
{
    // True in exactly the case where `emptyMessage` answers "Searching…"; keep the two in step.
    return m_model && m_model->mode().kind() == Kind::files && m_model->isQueryLongEnoughForFiles()
        && m_model->isSearchingFiles();
}

QString LauncherViewModel::scriptPrompt() const
{
    if (!m_model || !m_model->mode().script())
        return {};
    const ScriptCommand& script = *m_model->mode().script();
    return QStringLiteral("Type the ") + script.argumentPlaceholder.value_or(QStringLiteral("argument"))
        + QStringLiteral(" above and press ↩ to run ") + script.title + u'.';
}

bool LauncherViewModel::popoverVisible() const
{
    // The model's flag alone is not enough, as the popover lists the selected item's actions.
    // `handleKey` tests the same pair, so the popover gets the keys only while it is visible.
    return m_model && m_model->showingActions() && m_model->selectedItem();
}

QString LauncherViewModel::popoverTitle() const
{
    const std::optional<ResultItem> selected = m_model ? m_model->selectedItem() : std::nullopt;
    return selected ? selected->title : QString();
}

QVariantList LauncherViewModel::popoverActions() const
{
    QVariantList actions;
    const std::optional<ResultItem> selected = m_model ? m_model->selectedItem() : std::nullopt;
    if (!selected)
        return actions;
    for (const ItemAction& action : selected->actions) {
        actions.append(QVariantMap {
            { QStringLiteral("title"), action.title },
            { QStringLiteral("icon"), action.icon },
            { QStringLiteral("shortcut"), action.shortcut ? KeyLabel::text(*action.shortcut, KeyLabel::Place::panel) : QString() },
            { QStringLiteral("isDestructive"), action.isDestructive },
        });
    }
    return actions;
}

QString LauncherViewModel::selectedSubtitle() const
{
    const std::optional<ResultItem> selected = m_model ? m_model->selectedItem() : std::nullopt;
    return selected ? selected->subtitle.value_or(QString()) : QString();
}

// The index is stored unchecked; callers keep it in range.
void LauncherViewModel::setActionIndex(int index)
{
    if (index == m_actionIndex)
        return;
    m_actionIndex = index;
    emit actionIndexChanged();
}

int LauncherViewModel::actionCount() const
{
    const std::optional<ResultItem> selected = m_model ? m_model->selectedItem() : std::nullopt;
    return selected ? int(selected->actions.size()) : 0;
}

bool LauncherViewModel::handleKeyPress(int key, int modifiers)
{
    const std::optional<SearchKey> searchKey = SearchKey::fromKeyPress(key, Qt::KeyboardModifiers(modifiers));
    // Not a key the launcher knows, so it is left to the caller, as with typed text.
    if (!searchKey)
        return false;
    if (handleKey(*searchKey))
        return true;
    // A text field would type the letter of an Alt chord that no action took.
    return searchKey->kind() == SearchKey::Kind::shortcut && (modifiers & Qt::AltModifier);
}

// Answers whether the key was taken. False lets the caller pass it on.
bool LauncherViewModel::handleKey(const SearchKey& key)
{
    if (!m_model)
        return false;
    using K = SearchKey::Kind;

    // The actions popover has the arrows, Return and Escape to itself.
    if (m_model->showingActions() && m_model->selectedItem()) {
        const int count = actionCount();
        switch (key.kind()) {
        case K::enter:
            // The selection may have changed to an item with fewer actions since the index was
            // set: index 4 with 2 actions left runs action 1.
            if (count > 0)
                m_model->runAction(std::min(m_actionIndex, count - 1));
            // Taken even with no actions, so Return does not run the item behind the popover.
            return true;
        case K::escape:
            m_model->setShowingActions(false);
            return true;
        case K::down:
            // Stops at the last action without wrapping: with 3 actions, index 2 stays 2. With
            // none, min gives -1 and max brings it back to 0.
            setActionIndex(std::max(0, std::min(m_actionIndex + 1, count - 1)));
            return true;
        case K::up:
            setActionIndex(std::max(m_actionIndex - 1, 0));
            return true;
        // These go on to the panel's handling below, which is how the chord that opened the
        // popover can close it.
        case K::tab:
        case K::shortcut:
            break;
        }
    }

    switch (key.kind()) {
    case K::enter:
        submit(key.command());
        return true;
    case K::up:
        m_model->moveSelection(-1);
        return true;
    case K::down:
        m_model->moveSelection(1);
        return true;
    case K::escape:
        m_model->goBack();
        return true;
    case K::tab:
        // Outside root mode Tab is reported as not taken.
        if (m_model->mode().kind() != Kind::root)
            return false;
        m_model->askAIWithQuery();
        return true;
    case K::shortcut:
        break;
    }

    const QKeyCombination chord = key.chord();
    if (chord == PanelKeys::command(Qt::Key_K)) {
        // The chord counts as taken even with nothing selected, so it never reaches the chat or
        // `runShortcut`.
        if (m_model->selectedItem())
            m_model->setShowingActions(!m_model->showingActions());
        return true;
    }
    // In chat mode the chat's chords come first; those it does not know still reach `runShortcut`
    // from there.
    if (m_model->mode().kind() == Kind::aiChat)
        return handleChatChord(chord);
    return m_model->runShortcut(chord);
}

// A chord listed here counts as taken even if it had nothing to do, such as copying when there is
// no answer yet.
bool LauncherViewModel::handleChatChord(QKeyCombination chord)
{
    AIChatModel& c = m_model->chat();
    if (chord == PanelKeys::command(Qt::Key_R))
        c.regenerate();
    else if (chord == PanelKeys::command(Qt::Key_N))
        m_model->startNewChat();
    else if (chord == PanelKeys::commandShift(Qt::Key_S))
        m_model->attachScreenToChat();
    else if (chord == PanelKeys::command(Qt::Key_Y))
        m_model->setMode(LauncherMode::aiHistory());
    else if (chord == PanelKeys::command(Qt::Key_Period))
        c.cancel();
    else if (chord == PanelKeys::commandShift(Qt::Key_C))
        copyLastAnswer();
    else
        return m_model->runShortcut(chord);
    return true;
}

void LauncherViewModel::copyLastAnswer()
{
    const std::optional<QString> answer = m_model->chat().lastAnswer();
    if (!answer)
        return;
    m_model->copyText(*answer);
    m_model->showToast(QStringLiteral("Copied answer"));
}

// `command` tells the second form of Return from the plain one. Running a script argument ignores
// it.
void LauncherViewModel::submit(bool command)
{
    switch (m_model->mode().kind()) {
    case Kind::scriptArgument:
        m_model->runScriptArgument();
        return;
    case Kind::aiChat:
        if (command) {
            replaceOrPasteAnswer();
        } else {
            // The query is sent before it is cleared; the other way round the message would be
            // empty.
            m_model->chat().send(m_model->query());
            m_model->setQuery(QString());
            m_model->focusField();
        }
        return;
    default:
        if (command)
            m_model->runSecondary();
        else
            m_model->runPrimary();
    }
}

// Serves both footer labels, "Replace Selection" and "Paste Answer": the steps are the same with
// or without a selection.
void LauncherViewModel::replaceOrPasteAnswer()
{
    const std::optional<QString> answer = m_model->chat().lastAnswer();
    // A streaming answer is still growing, so nothing is pasted until it ends.
    if (!answer || m_model->chat().isStreaming())
        return;
    // Copied first, because `closeAndPaste` is given no text of its own.
    m_model->copyText(*answer);
    m_model->closeAndPaste();
}

void LauncherViewModel::showChatHistory()
{
    if (m_model)
        m_model->setMode(LauncherMode::aiHistory());
}

void LauncherViewModel::runPopoverAction(int index)
{
    // An index out of range is ignored here, not clamped as for Return: with 3 actions only 0 to 2
    // run.
    if (m_model && index >= 0 && index < actionCount())
        m_model->runAction(index);
}
