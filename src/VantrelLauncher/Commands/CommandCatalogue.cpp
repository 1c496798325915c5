/*
 * Builds the launcher's command rows: built-in features, AI agents and commands, window layouts,
 * system operations and optional device rows. The constructor fills in the service callbacks the
 * caller left empty and freezes the set behind a shared pointer; commandItems then assembles the
 * rows from current preferences and from what the desktop supports. A row's actions are closures
 * that run later, so they copy the launcher handle and the shared services and test the handle
 * again before using it. Work that concerns another program closes the panel first and continues
 * from a timer. System operations the desktop can't perform stay listed as unavailable rows that
 * say what is needed.
 */
#include "VantrelLauncher/Commands/CommandCatalogue.h"

#include "LauncherCore/AI/AIAgent.h"
#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Scripts/ScriptCommand.h"
#include "LauncherCore/Text/Graphemes.h"
#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/System/ApplicationControl.h"
#include "Platform/System/ApplicationWindows.h"
#include "Platform/System/Shell.h"
#include "Platform/Windows/WindowTracker.h"
#include "VantrelLauncher/Commands/UnavailableRow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcCommands, "com.vantrel.launcher.commands")

const QString exampleScriptName = QStringLiteral("say-hello.sh");
// Shared by Restart, Shut Down and Log Out. Having a confirmation text is also what makes a system
// row ask first and count as destructive.
const QString endSessionText = QStringLiteral("Open apps will be asked to quit.");

// Builds the action a row runs on the Return key. An action without that key, such as Create
// Snippet, is constructed directly with ItemAction instead.
ItemAction primary(const QString& title, const QString& icon, std::function<ActionOutcome()> perform,
    bool destructive = false)
{
    return ItemAction(title, PanelKeys::returnKey, icon, std::move(perform), destructive);
}

// Fills the fields that all the rows built here share. Shortcut hints are not among them: callers
// that have one set accessory and accessoryKeys on the returned item before appending it.
ResultItem row(const QString& id, const QString& title, std::optional<QString> subtitle, ItemIcon icon,
    const QString& kind, QStringList keywords, QList<ItemAction> actions)
{
    ResultItem item;
    item.id = id;
    item.title = title;
    item.subtitle = std::move(subtitle);
    item.icon = std::move(icon);
    item.kind = kind;
    item.keywords = std::move(keywords);
    item.actions = std::move(actions);
    return item;
}

// Used by Quit All Apps and Hide All Other Apps, which have no SystemOperation of their own and so
// can't get their text from requirement().
const QString windowListRequirement = QStringLiteral("a window manager that lists its windows (X11)");

// What the desktop needs for an operation, as the user is told when it is missing.
QString requirement(SystemOperation operation)
{
    // There is no default case, so a compiler that checks enum switches can point out an operation
    // added without a text here.
    switch (operation) {
    case SystemOperation::lockScreen:
        return QStringLiteral("a screen locker (the desktop's screen saver service, logind or xdg-screensaver)");
    case SystemOperation::sleep:
        return QStringLiteral("logind on the system bus");
    case SystemOperation::sleepDisplays:
        return QStringLiteral("xset on an X11 session");
    case SystemOperation::restart:
    case SystemOperation::shutDown:
    case SystemOperation::logOut:
        return QStringLiteral("a session manager (GNOME, KDE or Xfce) or logind");
    case SystemOperation::emptyTrash:
        return QStringLiteral("a trash folder");
    case SystemOperation::toggleHiddenFiles:
        return QStringLiteral("a file manager setting for hidden files (GNOME or KDE)");
    case SystemOperation::ejectAllDisks:
        return QStringLiteral("UDisks2 on the system bus");
    case SystemOperation::startScreenSaver:
        return QStringLiteral("xdg-screensaver");
    case SystemOperation::openSettings:
        return QStringLiteral("a settings program (GNOME, KDE, Xfce or Cinnamon)");
    case SystemOperation::openEmojiPicker:
        return QStringLiteral("an emoji picker (gnome-characters or plasma-emojier)");
    }
    // Reached only for a value outside the listed cases; the null string then leaves the
    // requirement blank.
    return {};
}

// Failures of system work reach nobody but the log: the panel has closed by then.
SystemActions::Completion logFailure(const QString& title)
{
    // The title is copied into the closure, which therefore stays valid after logFailure has
    // returned and its argument is gone. A successful result logs nothing.
    return [title](SystemActionResult result) {
        if (!result)
            qCWarning(lcCommands, "Vantrel: %s failed: %s", qUtf8Printable(title),
                qUtf8Printable(result.error().description()));
    };
}

// Puts the example script into a scripts folder that has no script command yet.
void offerExampleScript(const QString& folder)
{
    // Two tests are needed: any loadable script means the user has already started, and a file
    // with the example's name is kept even when it doesn't load as a script command, so nothing of
    // the user's is overwritten.
    if (!ScriptCommand::load(folder).isEmpty() || QFile::exists(folder + u'/' + exampleScriptName))
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no half-written script. A folder that is missing or not writable makes open fail, and
    // the example is silently left out.
    QSaveFile file(folder + u'/' + exampleScriptName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(ScriptCommand::example().toUtf8());
    if (!file.commit())
        return;
    // Permissions come after the commit because the file exists under its final name only from
    // then on. The flags amount to mode 755: the owner may read, write and run it, everybody else
    // may read and run it.
    QFile::setPermissions(folder + u'/' + exampleScriptName,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

// Completes the services before they become const. A callback the caller supplied is kept, so each
// default applies only to an empty one. deviceItems may stay empty and is tested before use, but
// system gets no default and is dereferenced when rows are built, so the caller has to provide it.
CommandCatalogue::CommandCatalogue(LauncherActions& launcher, Services services)
    : m_model(launcher.handle())
{
    if (!services.moveWindow)
        services.moveWindow = [](const WindowManager::LayoutRequest& request) { return WindowManager::apply(request); };
    if (!services.activate)
        services.activate = [](const QVariant& application) {
            // The previous application travels as a QVariant and may be empty or hold another
            // type; in that case nothing is activated.
            if (application.canConvert<RunningApplication>())
                WindowTracker::shared().activate(application.value<RunningApplication>());
        };
    // This callback and the quit and hide callbacks below are filled in only when the window
    // tracker works. Left empty they are the signal systemCommands reads to show Quit All Apps and
    // Hide All Other Apps as unavailable, so they must not get a do-nothing default.
    if (!services.runningApplications && WindowTracker::shared().isAvailable())
        services.runningApplications = [] {
            // Only applications that ApplicationWindows counts as regular are passed on, which
            // keeps the others out of both quitting and hiding.
            QList<RunningApplication> regular;
            for (const RunningApplication& application : WindowTracker::shared().runningApplications())
                if (ApplicationWindows::isRegular(application))
                    regular.append(application);
            return regular;
        };
    if (!services.quitApplication && WindowTracker::shared().isAvailable())
        services.quitApplication = [](const RunningApplication& application) { return ApplicationControl::quit(application); };
    if (!services.hideApplication && WindowTracker::shared().isAvailable())
        services.hideApplication = [](const RunningApplication& application) { return ApplicationWindows::hide(application); };
    // The zero timer puts the quit off until control is back in the event loop, so the row's
    // action can still return its outcome to the panel first.
    if (!services.quitProgram)
        services.quitProgram = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    if (!services.openFolder)
        services.openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    if (!services.isShortcutRefused)
        services.isShortcutRefused = [](const Shortcut& shortcut) { return HotKeyCenter::shared().isRefused(shortcut); };
    // Row closures and pending timers hold copies of this pointer, so the callbacks live on even
    // if the catalogue is destroyed in the meantime. Being const, the set can't change under them.
    m_services = std::make_shared<const Services>(std::move(services));
}

// The bindings of window layouts to keys, each with Ctrl and Alt held. Layouts missing here, such
// as the four quarters, have no binding, and windowCommands shows no key hint for them.
const QList<CommandCatalogue::WindowShortcut>& CommandCatalogue::windowShortcuts()
{
    const auto keys = [](Qt::Key key) { return QKeyCombination(Qt::ControlModifier | Qt::AltModifier, key); };
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid and callers may take iterators from separate calls.
    static const QList<WindowShortcut> all {
        { keys(Qt::Key_Left), WindowLayout::leftHalf },     { keys(Qt::Key_Right), WindowLayout::rightHalf },
        { keys(Qt::Key_Up), WindowLayout::topHalf },        { keys(Qt::Key_Down), WindowLayout::bottomHalf },
        { keys(Qt::Key_Return), WindowLayout::maximize },   { keys(Qt::Key_C), WindowLayout::center },
        { keys(Qt::Key_D), WindowLayout::leftThird },       { keys(Qt::Key_F), WindowLayout::centerThird },
        { keys(Qt::Key_G), WindowLayout::rightThird },      { keys(Qt::Key_E), WindowLayout::leftTwoThirds },
        { keys(Qt::Key_T), WindowLayout::rightTwoThirds },
    };
    return all;
}

// A free shortcut is returned as it was given; a refused one keeps its keys in front, so "Ctrl+K"
// would read "Ctrl+K — Taken by another program".
QString CommandCatalogue::shortcutLabel(const QString& shown, bool refused)
{
    // The same words as the settings window, so the user knows it is another program, not a fault of ours.
    return refused ? shown + QStringLiteral(" — Taken by another program") : shown;
}

// Collects the groups in a fixed order, with device rows last. Nothing is cached: each call reads
// preferences, refused shortcuts and available operations again, so a changed setting appears with
// the next call. Without a launcher the four built-in groups are empty, but device rows are still
// added.
QList<ResultItem> CommandCatalogue::commandItems() const
{
    QList<ResultItem> items = builtInCommands();
    items += aiItems();
    items += windowCommands();
    items += systemCommands();
    if (m_services->deviceItems)
        items += m_services->deviceItems();
    return items;
}

// Builds the rows for the launcher's own features. Texts such as shortcut labels and the snippet
// count are fixed here, while the actions run later against the launcher handle.
QList<ResultItem> CommandCatalogue::builtInCommands() const
{
    if (!m_model)
        return {};
    // This reference serves only while the rows are built. Closures must not capture it; they copy
    // single values or go through the handle.
    const Preferences& preferences = m_model.context().preferences();
    // A copy for the closures to capture. The handle can turn null while a row is still on screen,
    // which is why each action that uses it tests it again.
    const LauncherHandle model = m_model;
    const auto services = m_services;
    const QString command = QStringLiteral("Command");
    const QString accent = QStringLiteral("accent");
    QList<ResultItem> items;

    ResultItem clipboard = row(QStringLiteral("cmd.clipboard"), QStringLiteral("Clipboard History"),
        QStringLiteral("Search everything you've copied"),
        ItemIcon::symbol(QStringLiteral("doc.on.clipboard.fill"), QStringLiteral("orange")), command,
        { QStringLiteral("paste"), QStringLiteral("copy"), QStringLiteral("history") },
        { primary(QStringLiteral("Open Clipboard History"), QStringLiteral("doc.on.clipboard"),
            [] { return ActionOutcome::switchMode(LauncherMode::clipboard()); }) });
    // Asked once and used twice, so the label and the key entry below can't disagree about whether
    // the shortcut was refused.
    const bool clipboardRefused = services->isShortcutRefused(preferences.clipboardShortcut());
    clipboard.accessory = shortcutLabel(preferences.clipboardShortcut().display(), clipboardRefused);
    // The second value is false for a refused combination, which tells a key that works apart from
    // one that is only shown.
    clipboard.accessoryKeys = { preferences.clipboardShortcut().combination(), !clipboardRefused };
    items.append(clipboard);

    // A provider is named only once it can answer: before any key, the chat would only ask for one.
    const AIProvider chatProvider = preferences.selectedProvider();
    // Holding the selected provider isn't enough: it must also be among the configured ones,
    // otherwise the subtitle stays general and names nobody.
    const QString chatSubtitle = preferences.configuredProviders().contains(chatProvider)
        ? QStringLiteral("Chat with ") + chatProvider.name + QStringLiteral(" on your own key")
        : QStringLiteral("Chat with AI on your own key");
    items.append(row(QStringLiteral("cmd.ai"), QStringLiteral("AI Chat"), chatSubtitle,
        ItemIcon::symbol(QStringLiteral("sparkles"), accent), command,
        { QStringLiteral("ask"), QStringLiteral("gpt"), QStringLiteral("claude"), QStringLiteral("chat"), QStringLiteral("llm") },
        { primary(QStringLiteral("Open AI Chat"), QStringLiteral("sparkles"), [model] {
            // The new chat is started before the outcome asks for the mode switch. With the
            // launcher gone only the switch is returned.
            if (model)
                model->startNewChat();
            return ActionOutcome::switchMode(LauncherMode::aiChat());
        }) }));

    items.append(row(QStringLiteral("cmd.aihistory"), QStringLiteral("AI Chat History"),
        QStringLiteral("Search and continue past chats"), ItemIcon::symbol(QStringLiteral("clock.arrow.circlepath"), accent),
        command, { QStringLiteral("ai"), QStringLiteral("chats"), QStringLiteral("conversations"), QStringLiteral("history") },
        { primary(QStringLiteral("Open Chat History"), QStringLiteral("clock.arrow.circlepath"),
            [] { return ActionOutcome::switchMode(LauncherMode::aiHistory()); }) }));

    items.append(row(QStringLiteral("cmd.screen"), QStringLiteral("Ask About Screen"),
        QStringLiteral("Attach the window you were in and ask anything"),
        ItemIcon::symbol(QStringLiteral("macwindow.badge.plus"), accent), command,
        { QStringLiteral("ai"), QStringLiteral("screenshot"), QStringLiteral("screen"), QStringLiteral("what is this"),
            QStringLiteral("vision") },
        { primary(QStringLiteral("Capture and Ask"), QStringLiteral("camera.viewfinder"), [model] {
            // The outcome is stay, so this action itself asks for neither a mode switch nor a
            // close and leaves the rest to askAboutScreen.
            if (model)
                model->askAboutScreen();
            return ActionOutcome::stay();
        }) }));

    items.append(row(QStringLiteral("cmd.files"), QStringLiteral("Search Files"),
        QStringLiteral("Find files and folders in your home folder"),
        ItemIcon::symbol(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("blue")), command,
        { QStringLiteral("find"), QStringLiteral("finder") },
        { primary(QStringLiteral("Search Files"), QStringLiteral("doc.text.magnifyingglass"),
            [] { return ActionOutcome::switchMode(LauncherMode::files()); }) }));

    ResultItem note = row(QStringLiteral("cmd.note"), QStringLiteral("Floating Note"), QStringLiteral("A note that stays on top"),
        ItemIcon::symbol(QStringLiteral("note.text"), QStringLiteral("yellow")), command,
        { QStringLiteral("notes"), QStringLiteral("scratchpad") },
        { primary(QStringLiteral("Toggle Floating Note"), QStringLiteral("note.text"), [model] {
            if (model)
                model->toggleNote();
            return ActionOutcome::close();
        }) });
    // Same pattern as the clipboard row: one answer about the refusal feeds both the label and the
    // key entry.
    const bool noteRefused = services->isShortcutRefused(preferences.noteShortcut());
    note.accessory = shortcutLabel(preferences.noteShortcut().display(), noteRefused);
    note.accessoryKeys = { preferences.noteShortcut().combination(), !noteRefused };
    items.append(note);

    // The count is taken when the row is built. This row has two actions: searching is on the
    // Return key, and creating a snippet has no key and leads to the settings.
    items.append(row(QStringLiteral("cmd.snippets"), QStringLiteral("Search Snippets"),
        QString::number(preferences.snippets().size()) + QStringLiteral(" snippets"),
        ItemIcon::symbol(QStringLiteral("text.quote"), QStringLiteral("purple")), command,
        { QStringLiteral("text"), QStringLiteral("expand") },
        { primary(QStringLiteral("Search Snippets"), QStringLiteral("text.quote"),
              [] { return ActionOutcome::switchMode(LauncherMode::snippets()); }),
            ItemAction(QStringLiteral("Create Snippet…"), std::nullopt, QStringLiteral("plus"), [model] {
                if (model)
                    model->openSettings();
                return ActionOutcome::close();
            }) }));

    items.append(row(QStringLiteral("cmd.monitor"), QStringLiteral("System Monitor"),
        QStringLiteral("CPU, memory, disk, and top processes"),
        ItemIcon::symbol(QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("cyan")), command,
        { QStringLiteral("activity"), QStringLiteral("cpu"), QStringLiteral("memory"), QStringLiteral("ram"),
            QStringLiteral("storage"), QStringLiteral("disk"), QStringLiteral("process"), QStringLiteral("kill process"),
            QStringLiteral("force quit"), QStringLiteral("battery") },
        { primary(QStringLiteral("Open System Monitor"), QStringLiteral("gauge.with.dots.needle.67percent"),
            [] { return ActionOutcome::switchMode(LauncherMode::monitor()); }) }));

    // The path is copied when the rows are built, so a folder changed afterwards counts only for
    // rows built later.
    const QString scriptsFolder = preferences.scriptsFolder();
    items.append(row(QStringLiteral("cmd.scripts"), QStringLiteral("Open Scripts Folder"),
        QStringLiteral("Add scripts to create your own commands"),
        ItemIcon::symbol(QStringLiteral("terminal.fill"), QStringLiteral("gray")), command,
        { QStringLiteral("script command"), QStringLiteral("automation") },
        { primary(QStringLiteral("Open Folder"), QStringLiteral("folder"), [services, scriptsFolder] {
            // The example goes in before the folder is opened, so a user without any script finds
            // something to start from.
            offerExampleScript(scriptsFolder);
            services->openFolder(scriptsFolder);
            return ActionOutcome::close();
        }) }));

    // Availability is decided while building. Both branches use the same id, title and keywords,
    // so the row is found by the same search either way and only what it does differs.
    if (!services->system->isAvailable(SystemOperation::openEmojiPicker))
        items.append(unavailableRow(model, QStringLiteral("cmd.emoji"), QStringLiteral("Emoji & Symbols"),
            ItemIcon::emoji(QStringLiteral("\U0001F600")), command, { QStringLiteral("emoji"), QStringLiteral("character") },
            requirement(SystemOperation::openEmojiPicker)));
    else
        items.append(row(QStringLiteral("cmd.emoji"), QStringLiteral("Emoji & Symbols"), std::nullopt,
            ItemIcon::emoji(QStringLiteral("\U0001F600")), command, { QStringLiteral("emoji"), QStringLiteral("character") },
            { primary(QStringLiteral("Open Emoji Picker"), QStringLiteral("face.smiling"), [model, services] {
                // The panel is closed here, ahead of the delayed request, so that it is out of the
                // way when the picker appears. That is also why the outcome is stay rather than a
                // second close.
                if (model)
                    model->close();
                // The timer outlives this action, so its closure holds the services by shared
                // pointer and doesn't need the launcher to exist any more.
                QTimer::singleShot(emojiPickerDelay, [services] {
                    services->system->perform(SystemOperation::openEmojiPicker, logFailure(QStringLiteral("Emoji & Symbols")));
                });
                return ActionOutcome::stay();
            }) }));

    items.append(row(QStringLiteral("cmd.settings"), QStringLiteral("Vantrel Settings"), std::nullopt,
        ItemIcon::symbol(QStringLiteral("gearshape.fill"), QStringLiteral("gray")), command,
        { QStringLiteral("preferences"), QStringLiteral("config"), QStringLiteral("api key") },
        { primary(QStringLiteral("Open Settings"), QStringLiteral("gearshape"), [model] {
            if (model)
                model->openSettings();
            return ActionOutcome::close();
        }) }));

    items.append(row(QStringLiteral("cmd.quit"), QStringLiteral("Quit Vantrel"), std::nullopt,
        ItemIcon::symbol(QStringLiteral("power"), QStringLiteral("gray")), command, {},
        { primary(QStringLiteral("Quit"), QStringLiteral("power"), [services] {
            // With the default callback this only schedules the quit, so the close outcome below
            // is still returned.
            services->quitProgram();
            return ActionOutcome::close();
        }) }));
    return items;
}

// Builds one row for each agent except the general one, then one for each AI command. Agents open
// the chat mode; commands work on text selected in another program and open no mode.
QList<ResultItem> CommandCatalogue::aiItems() const
{
    if (!m_model)
        return {};
    Preferences& preferences = m_model.context().preferences();
    const LauncherHandle model = m_model;
    const QString accent = QStringLiteral("accent");
    QList<ResultItem> items;
    for (const AIAgent& agent : preferences.agents()) {
        // The general agent gets no row of its own here; the plain AI Chat row is already there
        // for opening a chat.
        if (agent.id == AIAgent::general().id)
            continue;
        // The closure keeps its own copy of the id, because the loop's reference to the agent is
        // gone by the time the row runs.
        const QString agentID = agent.id;
        items.append(row(QStringLiteral("agent.") + agent.id, QStringLiteral("Chat with ") + agent.name,
            Graphemes::left(agent.instructions, agentSubtitleLength), ItemIcon::symbol(agent.icon, accent),
            QStringLiteral("Agent"), { QStringLiteral("ai"), QStringLiteral("agent"), agent.name.toLower() },
            { primary(QStringLiteral("Start Chat"), QStringLiteral("bubble.left.and.bubble.right"), [model, agentID] {
                // The agent has to be selected before the chat starts; the other way round, the
                // new chat would begin while the earlier agent was still the selected one.
                if (model) {
                    model.context().preferences().setSelectedAgentID(agentID);
                    model->startNewChat();
                }
                return ActionOutcome::switchMode(LauncherMode::aiChat());
            }) }));
    }
    for (const AICommand& command : preferences.aiCommands()) {
        // The closure copies the whole command, so a row already built runs the command as it was
        // then, even if the user edits or deletes it meanwhile.
        items.append(row(QStringLiteral("aicmd.") + command.id, command.title, QStringLiteral("AI on selected text"),
            ItemIcon::symbol(command.icon, accent), QStringLiteral("AI Command"),
            { QStringLiteral("ai"), QStringLiteral("selection") },
            { primary(QStringLiteral("Run on Selection"), command.icon, [model, command] {
                // The panel closes first so that the launcher is out of the way when the selection
                // is used. As it is already closed, the outcome is stay.
                if (model) {
                    model->close();
                    model->runCommandOnSelection(command);
                }
                return ActionOutcome::stay();
            }) }));
    }
    return items;
}

// Maps a layout to its icon name. Some layouts share one: a third and the two thirds on the same
// side look alike here, as do maximize and almostMaximize, so the title has to tell them apart.
QString CommandCatalogue::symbol(const WindowLayout& layout)
{
    using Case = WindowLayout::Case;
    switch (layout.value()) {
    case Case::leftHalf:
        return QStringLiteral("rectangle.lefthalf.filled");
    case Case::rightHalf:
        return QStringLiteral("rectangle.righthalf.filled");
    case Case::topHalf:
        return QStringLiteral("rectangle.tophalf.filled");
    case Case::bottomHalf:
        return QStringLiteral("rectangle.bottomhalf.filled");
    case Case::leftThird:
    case Case::leftTwoThirds:
        return QStringLiteral("rectangle.leadingthird.inset.filled");
    case Case::centerThird:
    case Case::center:
    case Case::reasonableSize:
        return QStringLiteral("rectangle.center.inset.filled");
    case Case::rightThird:
    case Case::rightTwoThirds:
        return QStringLiteral("rectangle.trailingthird.inset.filled");
    case Case::topLeftQuarter:
        return QStringLiteral("rectangle.inset.topleft.filled");
    case Case::topRightQuarter:
        return QStringLiteral("rectangle.inset.topright.filled");
    case Case::bottomLeftQuarter:
        return QStringLiteral("rectangle.inset.bottomleft.filled");
    case Case::bottomRightQuarter:
        return QStringLiteral("rectangle.inset.bottomright.filled");
    case Case::maximize:
    case Case::almostMaximize:
        return QStringLiteral("rectangle.inset.filled");
    case Case::nextDisplay:
        return QStringLiteral("rectangle.on.rectangle");
    }
    // A plain window icon for a value outside the listed cases, so that a row never lacks an icon
    // name.
    return QStringLiteral("macwindow");
}

// Builds one row for each window layout. Running a row reads the gap, closes the panel, brings the
// previous application back to the front, waits and then moves the window; this order matters
// because the move request names no window.
QList<ResultItem> CommandCatalogue::windowCommands() const
{
    if (!m_model)
        return {};
    // Read once for the whole list, so the rows of one build either all may show their shortcut or
    // none does.
    const bool showHints = m_model.context().preferences().windowShortcutsEnabled();
    const LauncherHandle model = m_model;
    const auto services = m_services;
    QList<ResultItem> items;
    for (const WindowLayout& layout : WindowLayout::allCases()) {
        // The id is made from the layout's raw value, so leftHalf and rightHalf stay distinct even
        // though their keywords are the same.
        ResultItem item = row(QStringLiteral("window.") + layout.rawValue(), layout.title(), std::nullopt,
            ItemIcon::symbol(symbol(layout), QStringLiteral("indigo")), QStringLiteral("Window"),
            { QStringLiteral("window"), QStringLiteral("snap"), QStringLiteral("resize") },
            { primary(layout.title(), QStringLiteral("macwindow"), [model, services, layout] {
                // The gap is read when the row runs, so a changed setting counts at once.
                const double gap = model ? model.context().preferences().windowGap() : 0;
                // Without a launcher there is no panel to close and no known previous application,
                // but the move below is still requested, with a gap of 0.
                if (model) {
                    model->close();
                    // The previous application is looked up when the row runs, not when it is
                    // built. An invalid one means nothing is activated.
                    if (model.context().previousApp().isValid())
                        services->activate(model.context().previousApp());
                }
                // Closing and activating take effect in the window system with some delay, so the
                // move waits for windowMoveDelay. Moving at once could meet a desktop where the
                // launcher is still in front.
                QTimer::singleShot(windowMoveDelay, [model, services, layout, gap] {
                    const auto moved = services->moveWindow({ layout, gap });
                    // Only a missing permission is passed on, since the user can do something
                    // about it; other failures end here silently. The handle is tested once more
                    // because the launcher may have gone during the delay.
                    if (!moved && moved.error().kind == WindowManager::Failure::Kind::noPermission && model)
                        model.context().platform().postNeedsPermissions();
                });
                return ActionOutcome::stay();
            }) });
        // Finds the key bound to this layout: leftHalf yields the entry with Ctrl+Alt+Left,
        // whereas topLeftQuarter reaches the end of the list and gets no hint.
        const auto bound = std::find_if(windowShortcuts().cbegin(), windowShortcuts().cend(),
                                        [&](const WindowShortcut& entry) { return entry.layout == layout; });
        // All three are needed: the setting is on, the layout has a hint text, and a key is bound.
        // The end test also guards the use of bound below.
        if (showHints && layout.defaultShortcutHint() && bound != windowShortcuts().cend()) {
            const bool refused = services->isShortcutRefused(bound->shortcut());
            item.accessory = shortcutLabel(*layout.defaultShortcutHint(), refused);
            item.accessoryKeys = { bound->keys, !refused };
        }
        items.append(item);
    }
    return items;
}

// Describes the system operations in one table and then turns each entry into either a working row
// or an unavailable one. Keeping the table apart from the loop means confirmation and availability
// are handled in a single place.
QList<ResultItem> CommandCatalogue::systemCommands() const
{
    if (!m_model)
        return {};
    const LauncherHandle model = m_model;
    const auto services = m_services;
    // Used only to ask about availability during this call. The closures reach the same object
    // through the shared services instead, since they outlive this reference.
    SystemActions& system = *services->system;

    struct Entry {
        QString id;
        QString title;
        QString symbol;
        QStringList keywords;
        std::optional<QString> confirmation;
        bool available;
        std::function<void()> run;
        QString needs; // what the desktop lacks when it is not available
    };
    // Returns a closure and performs nothing yet, so building the table has no side effects.
    // Failures end up in the log under the given title.
    const auto perform = [services](SystemOperation operation, const QString& title) {
        return [services, operation, title] { services->system->perform(operation, logFailure(title)); };
    };
    // Covers entries whose work is exactly one SystemOperation. Availability, work and requirement
    // come from the same operation, so they can't drift apart. Its captures by reference hold only
    // because it is called within this method.
    const auto entry = [&](const QString& id, const QString& title, const QString& icon, QStringList keywords,
                           std::optional<QString> confirmation, SystemOperation operation) {
        return Entry { id, title, icon, std::move(keywords), std::move(confirmation), system.isAvailable(operation),
            perform(operation, title), requirement(operation) };
    };

    // The application in front before the panel opened, as it was when the rows were built.
    const QVariant previous = model.context().previousApp();
    // Copied like the other captures. An empty id means no file manager is known, and Quit All
    // Apps then spares nobody but this program.
    const QString spared = services->fileManagerID;
    // The rows appear in this order. Lock Screen is written out because it adds a delay, Quit All
    // Apps and Hide All Other Apps because they depend on callbacks rather than on one operation.
    const QList<Entry> entries {
        { QStringLiteral("sys.lock"), QStringLiteral("Lock Screen"), QStringLiteral("lock.fill"), { QStringLiteral("lock") },
            std::nullopt, system.isAvailable(SystemOperation::lockScreen),
            [lock = perform(SystemOperation::lockScreen, QStringLiteral("Lock Screen"))] {
                // Locking waits for lockScreenDelay, while the action returns its close outcome
                // immediately, so the panel can go before the screen locks.
                QTimer::singleShot(lockScreenDelay, lock);
            }, requirement(SystemOperation::lockScreen) },
        entry(QStringLiteral("sys.sleep"), QStringLiteral("Sleep"), QStringLiteral("moon.fill"), {}, std::nullopt,
            SystemOperation::sleep),
        entry(QStringLiteral("sys.displaysleep"), QStringLiteral("Sleep Displays"), QStringLiteral("display"),
            { QStringLiteral("screen off") }, std::nullopt, SystemOperation::sleepDisplays),
        entry(QStringLiteral("sys.restart"), QStringLiteral("Restart"), QStringLiteral("arrow.clockwise.circle.fill"), {},
            endSessionText, SystemOperation::restart),
        entry(QStringLiteral("sys.shutdown"), QStringLiteral("Shut Down"), QStringLiteral("power.circle.fill"),
            { QStringLiteral("power off") }, endSessionText, SystemOperation::shutDown),
        entry(QStringLiteral("sys.logout"), QStringLiteral("Log Out"), QStringLiteral("rectangle.portrait.and.arrow.right"), {},
            endSessionText, SystemOperation::logOut),
        entry(QStringLiteral("sys.trash"), QStringLiteral("Empty Trash"), QStringLiteral("trash.fill"), {},
            QStringLiteral("Items in the Trash will be permanently deleted. This can't be undone."),
            SystemOperation::emptyTrash),
        entry(QStringLiteral("sys.hidden"), QStringLiteral("Toggle Hidden Files"), QStringLiteral("eye.slash"),
            { QStringLiteral("finder"), QStringLiteral("dotfiles") }, std::nullopt, SystemOperation::toggleHiddenFiles),
        entry(QStringLiteral("sys.eject"), QStringLiteral("Eject All Disks"), QStringLiteral("eject.fill"),
            { QStringLiteral("usb"), QStringLiteral("drive") }, std::nullopt, SystemOperation::ejectAllDisks),
        entry(QStringLiteral("sys.screensaver"), QStringLiteral("Start Screen Saver"), QStringLiteral("sparkles.tv"), {},
            std::nullopt, SystemOperation::startScreenSaver),
        { QStringLiteral("sys.quitall"), QStringLiteral("Quit All Apps"), QStringLiteral("xmark.square.fill"), {},
            QStringLiteral("Every open app except Files will be asked to quit."),
            bool(services->runningApplications) && bool(services->quitApplication), [services, spared] {
                // The list can name the same process more than once. Remembering who was asked
                // keeps a program from getting a second quit request.
                QSet<QString> asked;
                for (const RunningApplication& application : services->runningApplications()) {
                    // The key joins id and process number: "editor/41" listed twice is asked once,
                    // but "editor/41" and "editor/57" are two processes and both are asked.
                    const QString key = application.applicationId + u'/' + QString::number(application.pid);
                    // Skips this program, the file manager and anyone already asked. The test for
                    // an empty id matters: without it, an unknown file manager would match every
                    // application that has no id and spare them all.
                    if (application.isCurrentProcess() || (!spared.isEmpty() && application.applicationId == spared)
                        || asked.contains(key))
                        continue;
                    asked.insert(key);
                    // A refusal is logged and the loop goes on, so one stubborn program doesn't
                    // keep the rest from being asked.
                    if (const auto quit = services->quitApplication(application); !quit)
                        qCWarning(lcCommands, "Vantrel: quitting %s failed: %s", qUtf8Printable(application.applicationId),
                            qUtf8Printable(quit.error()));
                }
            }, windowListRequirement },
        { QStringLiteral("sys.hideothers"), QStringLiteral("Hide All Other Apps"), QStringLiteral("eye.slash.circle"), {},
            std::nullopt, bool(services->runningApplications) && bool(services->hideApplication), [services, previous] {
                // The application to keep is the one captured while building the rows. If the
                // variant holds no application, kept is empty and only this program is left alone.
                const std::optional<RunningApplication> kept = previous.canConvert<RunningApplication>()
                    ? std::optional(previous.value<RunningApplication>())
                    : std::nullopt;
                for (const RunningApplication& application : services->runningApplications()) {
                    // Kept by id, not by process, so every process of the application the user was
                    // in stays visible. Quit All Apps also compares ids for the file manager, but
                    // tells repeated entries apart by process.
                    if (application.isCurrentProcess() || (kept && application.applicationId == kept->applicationId))
                        continue;
                    services->hideApplication(application);
                }
            }, windowListRequirement },
        entry(QStringLiteral("sys.settings"), QStringLiteral("Settings"), QStringLiteral("gear"),
            { QStringLiteral("preferences"), QStringLiteral("control panel") }, std::nullopt, SystemOperation::openSettings),
    };

    QList<ResultItem> items;
    for (const Entry& e : entries) {
        // An operation the desktop can't perform keeps its id, title, icon and keywords, so a
        // search still finds it and the user learns what is missing. Its run closure is dropped,
        // which matters for the two entries whose callbacks may be empty.
        if (!e.available) {
            items.append(unavailableRow(model, e.id, e.title, ItemIcon::symbol(e.symbol, QStringLiteral("gray")),
                QStringLiteral("System"), e.keywords, e.needs));
            continue;
        }
        // Title, confirmation and work are copied into the closure because the table is destroyed
        // when this method returns. The last argument marks the action as destructive exactly when
        // it has a confirmation, so Restart and Empty Trash are, while Sleep and Lock Screen are
        // not.
        items.append(row(e.id, e.title, std::nullopt, ItemIcon::symbol(e.symbol, QStringLiteral("gray")),
            QStringLiteral("System"), e.keywords,
            { primary(e.title, e.symbol, [model, title = e.title, confirmation = e.confirmation, run = e.run] {
                // Entries without a confirmation skip the question and run even when the launcher
                // has gone, since their closures need only the services. For Restart the question
                // is "Restart?", followed by the text about open apps.
                if (confirmation) {
                    // Nothing destructive runs without the user's yes, and nobody can say yes
                    // once the launcher is gone.
                    if (!model || !model.context().confirmation().ask(title + u'?', *confirmation, title))
                        return ActionOutcome::close();
                }
                // Runs before the close outcome is returned, so the work, or the timer it sets,
                // has been started by the time the panel is told to close.
                run();
                return ActionOutcome::close();
            }, e.confirmation.has_value()) }));
    }
    return items;
}

// Asks xdg-mime which program opens folders and reduces the answer to a bare id, without the
// ending of its desktop file. It runs an outside program, so it costs more than reading a setting.
QString CommandCatalogue::defaultFileManagerID()
{
    // The output ends with a line break, and trimming it is what allows the ending to be
    // recognised below.
    QString id = Shell::output(QStringLiteral("xdg-mime"), { QStringLiteral("query"), QStringLiteral("default"),
                                                               QStringLiteral("inode/directory") })
                     .trimmed();
    // The ending ".desktop" has 8 characters, so "org.kde.dolphin.desktop" becomes
    // "org.kde.dolphin". Text without that ending, including an empty answer, is returned as it
    // is.
    if (id.endsWith(QStringLiteral(".desktop")))
        id.chop(8);
    return id;
}
