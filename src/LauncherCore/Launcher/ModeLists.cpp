/*
 * Builds the sections of each list mode from the typed query and the data behind that mode, and
 * gives every row its actions. A sections method filters and limits its source, then calls a row
 * builder here or in RootRows. The actions run later, when the user triggers them, so they capture
 * copies of the launcher handle and of the row's data and test the handle before they use it. What
 * an action returns tells the launcher whether to stay, close, paste or switch mode.
 */
#include "LauncherCore/Launcher/ModeLists.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/FileQuery/FileQuery.h"
#include "LauncherCore/Launcher/FileSearchScheduler.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherLimits.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "LauncherCore/Launcher/RootRows.h"
#include "LauncherCore/Monitor/SystemMonitorModel.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Results/Confirm.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Search/FuzzyMatcher.h"
#include "LauncherCore/Text/Graphemes.h"

#include <QFile>
#include <QPointer>

namespace {

using Model = LauncherHandle;

const QString separator = QStringLiteral(" · ");

// Swaps characters one for one, so the length stays the same; the argument is a copy, and the
// caller's text keeps its line breaks.
QString oneLine(QString text)
{
    return text.replace(u'\n', u' ');
}

QString kindTitle(ClipboardItem::Kind kind)
{
    QString raw = ClipboardItem::rawValue(kind);
    // Indexing the first character of an empty string is out of range, hence the test. A raw value
    // of "link" would come out as "Link".
    if (!raw.isEmpty())
        raw[0] = raw[0].toUpper();
    return raw;
}

// Listing rows carry only the start of a long text; what is pasted, copied or asked about is all
// of it. Nothing when the model or the row has gone meanwhile, rather than a part of it.
std::optional<ClipboardItem> wholeEntry(const Model& model, ClipboardStore* store, ClipboardItem entry)
{
    // Tested before anything else, so callers may use the handle without a second test once they
    // get an entry back.
    if (!model)
        return std::nullopt;
    // A complete entry is used as captured, without asking the store, so it still works when its
    // row has been deleted in the meantime.
    if (!entry.isTextCut)
        return entry;
    if (!store)
        return std::nullopt;
    auto text = store->text(entry.id);
    if (!text)
        return std::nullopt;
    // The entry is this function's own copy. The flag is cleared with the text so that whoever
    // receives it sees a complete entry.
    entry.text = *text;
    entry.isTextCut = false;
    return entry;
}

} // namespace

// Apart from the handle, only references and a raw store pointer are kept, so those objects must
// outlive this one and, for the store, the row actions that copy the pointer.
ModeLists::ModeLists(LauncherContext& context, LauncherActions& actions, const RootRows& rows,
                     FileSearchScheduler& files, ClipboardStore* clipboard, SystemMonitorModel& monitor)
    : m_context(context), m_launcher(actions.handle()), m_rows(rows), m_files(files), m_clipboard(clipboard),
      m_monitor(monitor)
{
}

// ---- clipboard ----

QList<ResultSection> ModeLists::clipboardSections() const
{
    QList<ResultItem> rows;
    if (ClipboardStore* store = m_clipboard) {
        // Query and limit go to the store, so the limit applies to matching entries and no
        // filtering is needed here.
        for (const ClipboardItem& entry : store->items(m_context.query(), LauncherLimits::clipboardLimit))
            rows.append(clipboardItem(entry));
    }
    // Without rows the section is still returned but has no title, so ResultListModel shows no
    // header for it.
    std::optional<QString> title;
    if (!rows.isEmpty())
        title = QString::number(rows.size()) + QStringLiteral(" items");
    return { ResultSection { QStringLiteral("clipboard"), title, rows } };
}

ResultItem ModeLists::clipboardItem(const ClipboardItem& entry) const
{
    // Although this is a reference, the lambdas below capture it by value and so hold their own
    // handle; none of them captures this object.
    const Model& model = m_launcher;
    const std::optional<QString> imageFile = entry.imagePath ? entry.imageURL() : std::nullopt;

    ResultItem item;
    item.id = QStringLiteral("clip.") + QString::number(entry.id);
    // The order matters: trimming leaves line breaks alone, so they become spaces first and a
    // leading one is trimmed as well. Cutting comes last so that leading blanks don't use up the
    // title's length: a line break, two spaces and "hello" give "hello".
    item.title = Graphemes::left(LocalizedText::trimmedSpaces(oneLine(entry.text)),
                                               LauncherLimits::clipboardTitleLength);
    const QString when = LocalizedText::relativeDate(entry.copiedAt, m_context.clock().now());
    item.subtitle = entry.sourceApp ? *entry.sourceApp + separator + when : when;
    switch (entry.kind) {
    case ClipboardItem::Kind::text:
        item.icon = ItemIcon::symbol(QStringLiteral("text.alignleft"), QStringLiteral("gray"));
        break;
    case ClipboardItem::Kind::link:
        item.icon = ItemIcon::symbol(QStringLiteral("link"), QStringLiteral("blue"));
        break;
    case ClipboardItem::Kind::image:
        // An image entry without a stored file gets a placeholder symbol, and further down a text
        // detail instead of a picture.
        item.icon = imageFile ? ItemIcon::image(QUrl::fromLocalFile(*imageFile))
                              : ItemIcon::symbol(QStringLiteral("photo"), QStringLiteral("gray"));
        break;
    case ClipboardItem::Kind::file:
        item.icon = ItemIcon::file(QUrl::fromLocalFile(entry.text));
        break;
    case ClipboardItem::Kind::color:
        item.icon = ItemIcon::color(entry.text);
        break;
    }
    item.kind = kindTitle(entry.kind);
    if (entry.isPinned)
        item.accessory = QStringLiteral("📌");
    // The ellipsis marks a cut text in the preview only; the entry that the actions capture stays
    // as it was listed.
    if (entry.kind == ClipboardItem::Kind::image && imageFile)
        item.detail = ResultDetail::image(QUrl::fromLocalFile(*imageFile));
    else
        item.detail = ResultDetail::text(entry.isTextCut ? entry.text + QStringLiteral("…") : entry.text);

    item.actions = {
        ItemAction(QStringLiteral("Paste"), PanelKeys::returnKey, QStringLiteral("doc.on.clipboard"),
                   [model, store = m_clipboard, entry] {
                       const auto whole = wholeEntry(model, store, entry);
                       // Returning without the paste step matters here: the system clipboard has
                       // not been written, so pasting would insert whatever it held before.
                       if (!whole)
                           return ActionOutcome::close();
                       model->write(*whole);
                       return ActionOutcome::closeAndPaste();
                   }),
        ItemAction(QStringLiteral("Copy"), PanelKeys::commandReturn, QStringLiteral("doc.on.doc"),
                   [model, store = m_clipboard, entry] {
                       // The panel closes either way; when the full text can't be had, the
                       // clipboard keeps its content.
                       if (const auto whole = wholeEntry(model, store, entry))
                           model->write(*whole);
                       return ActionOutcome::close();
                   }),
        ItemAction(entry.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), PanelKeys::command(Qt::Key_P),
                   QStringLiteral("pin"),
                   [model, store = m_clipboard, entry] {
                       // The new state is the opposite of what the entry had when this row was
                       // built, not of what the store holds now, so running the same row's action
                       // twice sets the same state again.
                       if (model && store)
                           store->setPinned(!entry.isPinned, entry.id);
                       return ActionOutcome::stay();
                   }),
        ItemAction(QStringLiteral("Paste as Plain Text"), std::nullopt, QStringLiteral("textformat"),
                   [model, store = m_clipboard, entry] {
                       const auto whole = wholeEntry(model, store, entry);
                       if (!whole)
                           return ActionOutcome::close();
                       // Hands over just the string, where the plain Paste action writes the whole
                       // entry with its kind.
                       model->copyText(whole->text);
                       return ActionOutcome::closeAndPaste();
                   }),
        ItemAction(QStringLiteral("Ask AI About This"), PanelKeys::command(Qt::Key_J), QStringLiteral("sparkles"),
                   [model, store = m_clipboard, entry, imageFile] {
                       if (!model)
                           return ActionOutcome::switchMode(LauncherMode::aiChat());
                       QList<QByteArray> attachments;
                       // A picture that can't be opened leaves the list empty, and the chat then
                       // starts with the entry's text as its context instead.
                       if (entry.kind == ClipboardItem::Kind::image && imageFile) {
                           QFile file(*imageFile);
                           if (file.open(QIODevice::ReadOnly))
                               attachments.append(file.readAll());
                       }
                       // Comes before the pending context is set, so that the context lands on the
                       // new chat and not on the one that was open.
                       model->startNewChat(attachments);
                       // Without a picture the copied text waits as the context of the first question.
                       if (attachments.isEmpty())
                           model->chat().setPendingContext(wholeEntry(model, store, entry).value_or(entry).text);
                       return ActionOutcome::switchMode(LauncherMode::aiChat());
                   }),
        ItemAction(
            QStringLiteral("Delete"), PanelKeys::control(Qt::Key_X), QStringLiteral("trash"),
            [model, store = m_clipboard, id = entry.id] {
                // Removal needs no more than the id, so the rest of the entry is not captured.
                if (model && store)
                    store->remove(id);
                return ActionOutcome::stay();
            },
            true),
        ItemAction(
            QStringLiteral("Delete All Unpinned…"), std::nullopt, QStringLiteral("trash.slash"),
            [model, store = m_clipboard] {
                // The question is the last operand, so the user is asked only if there is a
                // launcher and a store to act on; declining leaves the history untouched.
                if (model && store
                    && model.context().confirmation().ask(QStringLiteral("Delete all unpinned clipboard history?"),
                                                 QStringLiteral("This can't be undone. Pinned items are kept."),
                                                 QStringLiteral("Delete")))
                    store->clearUnpinned();
                return ActionOutcome::stay();
            },
            true),
    };
    return item;
}

// ---- files ----

bool ModeLists::isLongEnoughForFiles(const QString& query)
{
    // Counts user-visible characters, not code units: a letter followed by a combining accent is
    // one, and blanks around the query add nothing.
    return Graphemes::count(LocalizedText::trimmedSpaces(query)) >= LauncherLimits::filesModeQueryLength;
}

QList<ResultSection> ModeLists::filesSections() const
{
    const FileQuery parsed = FileQuery::parse(m_context.query(), m_context.clock().now());
    if (parsed.isEmpty())
        return {};
    // Both early returns give no section at all and come before the scheduling, so a query that is
    // too short starts no search.
    if (!isLongEnoughForFiles(m_context.query()))
        return {};
    // Building the sections is what requests the search, even though the method is const. The
    // results read next are those the scheduler holds at this moment.
    m_files.schedule(parsed);

    QList<ResultItem> rows;
    const QList<QUrl>& found = m_files.results();
    for (qsizetype i = 0; i < found.size() && i < LauncherLimits::fileSearchResultLimit; ++i)
        rows.append(m_rows.fileItem(found[i]));
    std::optional<QString> title;
    if (!rows.isEmpty()) {
        // A list that exactly fills the limit may have been cut short, so its count is shown as
        // open-ended. With 12 rows the title starts "12 files · " and goes on with the summary of
        // the parsed query.
        const QString count = found.size() == LauncherLimits::fileSearchResultLimit ? QStringLiteral("60+")
                                                                                    : QString::number(rows.size());
        title = count + QStringLiteral(" files · ") + parsed.summary();
    }
    return { ResultSection { QStringLiteral("files"), title, rows } };
}

// ---- snippets ----

QList<ResultSection> ModeLists::snippetSections() const
{
    const QString q = LocalizedText::trimmedSpaces(m_context.query());
    // Prepared once, outside the loop, and left unset for a blank query, which then keeps every
    // snippet.
    std::optional<FuzzyMatcher::Query> query;
    if (!q.isEmpty())
        query.emplace(q);
    QList<ResultItem> rows;
    for (const Snippet& snippet : m_context.preferences().snippets()) {
        // The name is matched fuzzily, keyword and text by plain substring: typing "SIG" finds the
        // keyword "mysig". The score only decides whether a snippet stays; the rows keep the order
        // of the preferences.
        const bool keep = !query || query->score(snippet.name) || snippet.keyword.contains(q, Qt::CaseInsensitive)
                          || snippet.text.contains(q, Qt::CaseInsensitive);
        if (keep)
            rows.append(m_rows.snippetItem(snippet));
    }
    return { ResultSection { QStringLiteral("snippets"), std::nullopt, rows } };
}

// ---- monitor ----

QList<ResultSection> ModeLists::monitorSections() const
{
    const QString q = LocalizedText::trimmedSpaces(m_context.query());
    QList<ResultItem> rows;
    for (const ProcessSample& process : m_monitor.processes()) {
        // Counts rows added, not processes looked at, so with a filter the search goes on past the
        // first processes until enough of them match. Rows keep the monitor's order.
        if (rows.size() >= LauncherLimits::processLimit)
            break;
        if (q.isEmpty() || process.name.contains(q, Qt::CaseInsensitive))
            rows.append(processItem(process));
    }
    return { ResultSection { QStringLiteral("processes"), QStringLiteral("Top processes"), rows } };
}

ResultItem ModeLists::processItem(const ProcessSample& process) const
{
    const Model& model = m_launcher;
    ResultItem item;
    item.id = QStringLiteral("proc.") + QString::number(process.id);
    item.title = process.name;
    item.subtitle = QStringLiteral("PID ") + QString::number(process.id);
    // Linux executables live outside application bundles, so every process shows the gear.
    item.icon = ItemIcon::symbol(QStringLiteral("gearshape"), QStringLiteral("gray"));
    // One decimal, with the doubled percent sign printing a single one: 12.34 becomes "12.3% CPU".
    item.kind = QString::asprintf("%.1f%% CPU", process.cpuPercent);
    item.accessory = LocalizedText::memory(process.residentBytes);
    item.actions = {
        ItemAction(
            QStringLiteral("Quit Process"), PanelKeys::returnKey, QStringLiteral("xmark.circle"),
            [model, process] {
                // A missing launcher and a declined question end the same way: nothing is sent and
                // the list stays open.
                if (!model
                    || !model.context().confirmation().ask(QStringLiteral("Quit ") + process.name + u'?',
                                                  QStringLiteral("Unsaved work in this process may be lost."),
                                                  QStringLiteral("Quit")))
                    return ActionOutcome::stay();
                // The whole sample is passed on, not just its PID. Success means that the request
                // was sent, not that the process has ended, and the toast is worded accordingly.
                const std::expected<void, VantrelError> sent = model->terminate(process);
                if (sent)
                    model->showToast(QStringLiteral("Sent quit to ") + process.name);
                else
                    model->showFailure(sent.error().description());
                return ActionOutcome::stay();
            },
            true),
    };
    return item;
}

// ---- AI on a selection ----

QString ModeLists::selectionTitle(const QString& selection)
{
    const QString shown = Graphemes::left(selection, LauncherLimits::selectionTitleLength);
    // Compared before line breaks are replaced, on the text as it was selected. A selection that
    // just fits the limit gets no ellipsis, and a longer one gets it on top of the limit.
    const bool cut = shown.size() < selection.size();
    return QStringLiteral("Selected: ") + oneLine(shown) + (cut ? QStringLiteral("…") : QString());
}

QList<ResultSection> ModeLists::aiSelectionSections(const QString& selection) const
{
    const QString q = LocalizedText::trimmedSpaces(m_context.query());
    std::optional<FuzzyMatcher::Query> query;
    if (!q.isEmpty())
        query.emplace(q);
    QList<ResultItem> rows;
    // The typed text serves twice, as an instruction of its own and as a filter on the command
    // titles. Its row comes first and remains when no command matches, so any text that isn't
    // blank can be run.
    if (query)
        rows.append(customInstructionItem(q, selection));
    for (const AICommand& command : m_context.preferences().aiCommands()) {
        if (!query || query->score(command.title))
            rows.append(aiCommandItem(command, selection));
    }
    return { ResultSection { QStringLiteral("ai"), selectionTitle(selection), rows } };
}

ResultItem ModeLists::aiCommandItem(const AICommand& command, const QString& selection) const
{
    const Model& model = m_launcher;
    // Shared by two actions below: Return on a command that doesn't replace the selection, and
    // "Open in Chat", which therefore also takes a replacing command to the chat.
    const auto openInChat = [model, command, selection] {
        if (model) {
            std::optional<QString> providerID;
            std::optional<QString> modelID;
            // Provider and model travel as a pair: if either is set, both are passed, and one of
            // them may be an empty string. With both empty the chat gets no value for either.
            if (!command.providerID.isEmpty() || !command.model.isEmpty()) {
                providerID = command.providerID;
                modelID = command.model;
            }
            model->startNewChat({}, selection, providerID, modelID);
            const QString message = command.message(selection);
            // A command that yields no message still opens a chat with the selection, but nothing
            // is sent.
            if (!message.isEmpty())
                model->chat().send(message, command.title);
        }
        return ActionOutcome::switchMode(LauncherMode::aiChat());
    };

    ResultItem item;
    item.id = QStringLiteral("ai.") + command.id;
    item.title = command.title;
    if (command.replacesSelection)
        item.subtitle = QStringLiteral("Replaces the selection");
    item.icon = ItemIcon::symbol(command.icon, QStringLiteral("accent"));
    item.kind = QStringLiteral("AI");
    item.actions = {
        ItemAction(command.title, PanelKeys::returnKey, command.icon,
                   [model, command, selection, openInChat] {
                       // Decided when the action runs, from the captured command: a replacing
                       // command works on the selection and closes the launcher, any other
                       // continues in the chat.
                       if (!command.replacesSelection)
                           return openInChat();
                       if (model)
                           model->replaceSelection(command, selection);
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Open in Chat"), PanelKeys::commandReturn, QStringLiteral("bubble.left.and.bubble.right"),
                   openInChat),
        ItemAction(QStringLiteral("Edit Commands…"), std::nullopt, QStringLiteral("slider.horizontal.3"),
                   [model] {
                       if (model)
                           model->openSettings();
                       return ActionOutcome::close();
                   }),
    };
    return item;
}

ResultItem ModeLists::customInstructionItem(const QString& instruction, const QString& selection) const
{
    const Model& model = m_launcher;
    ResultItem item;
    // A fixed id, unlike the title, which changes with each typed character. Selection goes by id,
    // so the row can stay selected while the user types.
    item.id = QStringLiteral("ai.custom");
    item.title = QStringLiteral("“") + instruction + QStringLiteral("”");
    item.subtitle = QStringLiteral("Custom instruction");
    item.icon = ItemIcon::symbol(QStringLiteral("text.cursor"), QStringLiteral("accent"));
    item.kind = QStringLiteral("AI");
    item.actions = {
        ItemAction(QStringLiteral("Run"), PanelKeys::returnKey, QStringLiteral("sparkles"),
                   [model, instruction, selection] {
                       if (model) {
                           model->startNewChat({}, selection);
                           // The message is the instruction, a blank line and the selection
                           // between text tags, which keep the two apart. The second argument is
                           // the instruction alone, in the place where a command passes its title.
                           model->chat().send(instruction + QStringLiteral("\n\n<text>\n") + selection
                                                  + QStringLiteral("\n</text>"),
                                              instruction);
                       }
                       return ActionOutcome::switchMode(LauncherMode::aiChat());
                   }),
    };
    return item;
}

// ---- saved chats ----

QList<ResultSection> ModeLists::aiHistorySections() const
{
    const QString q = LocalizedText::trimmedSpaces(m_context.query());
    QList<ResultItem> rows;
    // The history does the filtering; the loop only stops at the limit. The count in the title is
    // thus the number of rows shown, not of all matching chats.
    for (const AIConversation& conversation : m_launcher->chat().history().all(q)) {
        if (rows.size() >= LauncherLimits::chatHistoryLimit)
            break;
        rows.append(historyItem(conversation));
    }
    std::optional<QString> title;
    if (!rows.isEmpty())
        title = QString::number(rows.size()) + QStringLiteral(" chats");
    return { ResultSection { QStringLiteral("history"), title, rows } };
}

ResultItem ModeLists::historyItem(const AIConversation& conversation) const
{
    const Model& model = m_launcher;
    // Stays empty when no agent in the preferences has the chat's id; the row then shows only the
    // date and a general chat icon.
    std::optional<AIAgent> agent;
    for (const AIAgent& candidate : m_context.preferences().agents()) {
        if (candidate.id == conversation.agentID) {
            agent = candidate;
            break;
        }
    }
    QString lastAnswer;
    // Goes backwards and stops at the first answer met, so a chat that ends with an unanswered
    // question still offers the answer before it. Without any answer the text stays empty, which
    // the copy action tests.
    for (auto message = conversation.messages.crbegin(); message != conversation.messages.crend(); ++message) {
        if (message->role == AIMessage::Role::assistant) {
            lastAnswer = message->text;
            break;
        }
    }
    const QString when = LocalizedText::relativeDate(conversation.updatedAt, m_context.clock().now());

    ResultItem item;
    item.id = QStringLiteral("chat.") + RootRows::uuidText(conversation.id);
    item.title = conversation.title;
    item.subtitle = agent ? agent->name + separator + when : when;
    item.icon = ItemIcon::symbol(agent ? agent->icon : QStringLiteral("bubble.left.and.bubble.right"),
                                 QStringLiteral("accent"));
    // Counts the messages of both sides, so one question with its answer reads "2 messages".
    item.kind = QString::number(conversation.messages.size()) + QStringLiteral(" messages");
    item.detail = ResultDetail::text(lastAnswer);
    item.actions = {
        ItemAction(QStringLiteral("Continue Chat"), PanelKeys::returnKey, QStringLiteral("bubble.left.and.bubble.right"),
                   [model, conversation] {
                       if (model)
                           model->chat().open(conversation);
                       return ActionOutcome::switchMode(LauncherMode::aiChat());
                   }),
        ItemAction(QStringLiteral("Copy Last Answer"), PanelKeys::commandReturn, QStringLiteral("doc.on.doc"),
                   [model, lastAnswer] {
                       if (!model)
                           return ActionOutcome::close();
                       // A chat without an answer has nothing to copy: the clipboard keeps what it holds.
                       if (lastAnswer.isEmpty()) {
                           model->showFailure(QStringLiteral("This chat has no answer to copy"));
                           return ActionOutcome::stay();
                       }
                       model->copyText(lastAnswer);
                       return ActionOutcome::close();
                   }),
        ItemAction(
            QStringLiteral("Delete Chat"), PanelKeys::control(Qt::Key_X), QStringLiteral("trash"),
            [model, id = conversation.id] {
                // Only the stored chat is removed, by id; the panel stays open so that the user
                // can go on in the list.
                if (model)
                    model->chat().history().remove(id);
                return ActionOutcome::stay();
            },
            true),
    };
    return item;
}
