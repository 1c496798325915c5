/*
 * Builds the result rows for snippets, files and the fallbacks, and the ids by which the root
 * search looks up usage for apps, quicklinks, scripts and snippets. A row is filled in once and
 * returned by value; its real work waits in the action lambdas, which run later, when the user
 * picks one. The lambdas hold copies of what they need, and those that reach the launcher test its
 * handle first, because it may be gone by then. What a lambda returns tells the panel to stay,
 * close, close and paste, or switch mode, so an action that reports a failure returns "stay" to
 * keep the message in view.
 */
#include "LauncherCore/Launcher/RootRows.h"

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/FileQuery/ByteCountFormatter.h"
#include "LauncherCore/FileSearch/LocalFileUrl.h"
#include "LauncherCore/Launcher/FileSearchScheduler.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherPlatform.h"
#include "LauncherCore/Results/Confirm.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Snippets/SnippetRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

#include <sys/stat.h>

namespace {

using Model = LauncherHandle;

// Each newline becomes one space, so a snippet of several lines fits a one-line subtitle: "a\nb"
// gives "a b". The text is taken by value, so the caller's string keeps its line breaks.
QString oneLine(QString text)
{
    return text.replace(u'\n', u' ');
}

// The folder holding a file, with the home folder written "~".
QString abbreviatedFolder(const QString& path)
{
    // QFileInfo::path() works on the text alone and gives the folder without a trailing slash.
    const QString folder = QFileInfo(path).path();
    const QString home = QDir::homePath();
    // The home folder itself needs its own test, as it has no slash after it and would fail the
    // prefix test below.
    if (folder == home)
        return QStringLiteral("~");
    // The added slash stops a sibling from passing as a subfolder: with home "/home/u",
    // "/home/u2/x" must not match. Cutting at home's length keeps the slash, so "/home/u/docs"
    // becomes "~" plus "/docs".
    if (folder.startsWith(home + u'/'))
        return u'~' + folder.mid(home.size());
    return folder;
}

} // namespace

// The scheduler is kept by reference and must outlive this object. Row actions may be kept longer
// than either, so they take a guarded pointer to it instead.
RootRows::RootRows(LauncherActions& actions, FileSearchScheduler& files)
    : m_launcher(actions.handle()), m_files(files)
{
}

ActionOutcome RootRows::open(const LauncherHandle& model, const QUrl& url)
{
    // With the launcher gone there is no platform to open the address and nobody to show an error
    // to, so the panel just closes.
    if (!model)
        return ActionOutcome::close();
    if (const std::expected<void, QString> opened = model.context().platform().openUrl(url); !opened) {
        model->showFailure(opened.error());
        return ActionOutcome::stay();
    }
    return ActionOutcome::close();
}

QString RootRows::uuidText(const QUuid& id)
{
    // QUuid writes lower-case digits. The result becomes part of row ids, which are keys for the
    // usage ranking, so a change of case or braces here would make different keys for the same
    // entries.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString RootRows::appID(const InstalledApp& app)
{
    // An app without a bundle id is known by the path of its desktop file, as in
    // "app./usr/share/applications/x.desktop". Such an app gets a new id when that file moves.
    return QStringLiteral("app.") + app.bundleID.value_or(app.url.toLocalFile());
}

QString RootRows::quicklinkID(const Quicklink& quicklink)
{
    // Built from the UUID and not from the name or alias, so the id stays the same when either is
    // edited.
    return QStringLiteral("link.") + uuidText(quicklink.id);
}

QString RootRows::scriptID(const ScriptCommand& script)
{
    // The file name alone counts, without its folder: "/home/u/scripts/backup.sh" gives
    // "script.backup.sh". Renaming the file changes the id, while changing the script's title does
    // not.
    return QStringLiteral("script.") + QFileInfo(script.url.toLocalFile()).fileName();
}

QString RootRows::snippetID(const Snippet& snippet)
{
    return QStringLiteral("snippet.") + uuidText(snippet.id);
}

QList<ItemAction> RootRows::answerActions(const LauncherHandle& model, const QString& answer)
{
    // Both actions hold the answer as it was when the row was built, so what lands on the
    // clipboard is exactly the text the row showed.
    return {
        ItemAction(QStringLiteral("Copy Answer"), PanelKeys::returnKey, QStringLiteral("doc.on.doc"),
                   [model, answer] {
                       if (model)
                           model->copyText(answer);
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Paste Answer"), PanelKeys::commandReturn, QStringLiteral("doc.on.clipboard"),
                   [model, answer] {
                       // The copy has to come before the return: the outcome carries no text, so
                       // the paste that follows relies on what is on the clipboard.
                       if (model)
                           model->copyText(answer);
                       return ActionOutcome::closeAndPaste();
                   }),
    };
}

ResultItem RootRows::snippetItem(const Snippet& snippet) const
{
    const Model& model = m_launcher;
    const QString text = snippet.text;
    // Shared by the paste and the copy action. It reads the clock when it is called, so the
    // rendered text has the time of use, not the time the row was built. It goes through the
    // handle without testing it, so each caller must test the handle first.
    const auto render = [model, text](const std::optional<QString>& clipboard) {
        return SnippetRenderer::render(text, clipboard, model.context().clock().now(), QLocale()).text;
    };
    ResultItem item;
    item.id = snippetID(snippet);
    item.title = snippet.name;
    item.subtitle = oneLine(snippet.text);
    item.icon = ItemIcon::symbol(QStringLiteral("text.quote"), QStringLiteral("purple"));
    item.kind = QStringLiteral("Snippet");
    // Without a keyword the accessory stays unset instead of becoming an empty label.
    if (!snippet.keyword.isEmpty())
        item.accessory = snippet.keyword;
    item.keywords = { snippet.keyword };
    // The detail shows the stored text with its line breaks and before rendering; rendering waits
    // until an action runs.
    item.detail = ResultDetail::text(snippet.text);
    item.actions = {
        ItemAction(QStringLiteral("Paste Snippet"), PanelKeys::returnKey, QStringLiteral("doc.on.clipboard"),
                   [model, render] {
                       if (!model)
                           return ActionOutcome::close();
                       // The panel closes at once; the snippet is pasted once the clipboard's
                       // text has arrived, which another program may be slow to give.
                       model.context().platform().clipboardText(nullptr, [model, render](std::optional<QString> clipboard) {
                           // A second test is needed here, since the launcher may have gone away
                           // between the request and the arrival of the clipboard's text.
                           if (!model)
                               return;
                           // The order matters: pasteIntoPrevious() takes no text, so the snippet
                           // must already be on the clipboard. The old clipboard text was read
                           // before this step, because copying replaces it.
                           model->copyText(render(clipboard));
                           model->pasteIntoPrevious();
                       });
                       // A plain close, not closeAndPaste(): the snippet may not be on the
                       // clipboard yet, and the callback above does the pasting itself.
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Copy Snippet"), PanelKeys::commandReturn, QStringLiteral("doc.on.doc"),
                   [model, render] {
                       // Copying does not ask for the clipboard, so it has no reply to wait for;
                       // the snippet is rendered with no clipboard text.
                       if (model)
                           model->copyText(render(std::nullopt));
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Edit Snippets…"), std::nullopt, QStringLiteral("pencil"),
                   [model] {
                       if (model)
                           model->openSettings();
                       return ActionOutcome::close();
                   }),
    };
    return item;
}

ResultItem RootRows::fileItem(const QUrl& file) const
{
    const Model& model = m_launcher;
    // A name that is not text shows with replacement marks; every action below still goes to the
    // file's own bytes, kept in its URL, never to the file its shown name would point at.
    const QString path = file.toLocalFile();
    const bool textPath = LocalFileUrl::isText(file);
    const QFileInfo info(path);
    ResultItem item;
    // A path that is valid text is used as it is, as in "file./home/u/a.txt". Otherwise the
    // encoded URL is used, because two names with different bad bytes can look the same once
    // replacement marks stand in for them, and their ids must differ.
    item.id = QStringLiteral("file.") + (textPath ? path : file.toString(QUrl::FullyEncoded));
    item.title = info.fileName();
    item.subtitle = abbreviatedFolder(path);
    item.icon = ItemIcon::file(file);
    item.kind = QStringLiteral("File");
    struct stat status {};
    // Works on the raw bytes of the path, so it also finds files whose names are not text.
    // Folders, devices and files that cannot be read by stat get no size. stat follows symbolic
    // links, so a link to a regular file shows the size of its target.
    if (::stat(LocalFileUrl::path(file).constData(), &status) == 0 && S_ISREG(status.st_mode))
        item.accessory = ByteCountFormatter::fileStyle(qint64(status.st_size));
    item.actions = {
        ItemAction(QStringLiteral("Open"), PanelKeys::returnKey, QStringLiteral("arrow.up.forward.square"),
                   [model, file] { return open(model, file); }),
        ItemAction(QStringLiteral("Show in Files"), PanelKeys::commandReturn, QStringLiteral("folder"),
                   [model, file] {
                       if (model)
                           model.context().platform().revealFile(file);
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Copy Path"), std::nullopt, QStringLiteral("doc.on.doc"),
                   [model, path] {
                       if (model)
                           model->copyText(path);
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Copy File"), std::nullopt, QStringLiteral("doc.on.clipboard"),
                   [model, file] {
                       if (model)
                           model.context().platform().writeFile(file);
                       return ActionOutcome::close();
                   }),
        ItemAction(QStringLiteral("Quick Look"), PanelKeys::command(Qt::Key_Y), QStringLiteral("eye"),
                   [model, file] {
                       if (model)
                           model.context().platform().previewFile(file);
                       return ActionOutcome::stay();
                   }),
        ItemAction(
            QStringLiteral("Move to Trash"), PanelKeys::control(Qt::Key_X), QStringLiteral("trash"),
            [model, file, name = info.fileName(), files = QPointer<FileSearchScheduler>(&m_files)] {
                if (!model)
                    return ActionOutcome::stay();
                // Nothing has been touched up to here, so a refusal leaves both the file and the
                // list as they were.
                if (!model.context().confirmation().ask(QStringLiteral("Move “") + name + QStringLiteral("” to the Trash?"),
                                               QStringLiteral("You can restore it from the Trash until you empty it."),
                                               QStringLiteral("Move to Trash")))
                    return ActionOutcome::stay();
                const std::expected<void, QString> moved = model.context().platform().moveToTrash(file);
                // On failure the row must stay in the scheduler's results, because the file is
                // still there.
                if (!moved) {
                    model->showFailure(moved.error());
                    return ActionOutcome::stay();
                }
                // Taken out after the move has succeeded, so that the results no longer offer a
                // file that is gone. The guarded pointer is null when the scheduler was destroyed
                // before the action ran.
                if (files)
                    files->remove(file);
                model->showToast(QStringLiteral("Moved to Trash"));
                return ActionOutcome::stay();
            },
            true),
    };
    return item;
}

QList<ResultItem> RootRows::fallbackItems(const QString& trimmedQuery) const
{
    const Model& model = m_launcher;
    const QString q = trimmedQuery;

    ResultItem ask;
    ask.id = QStringLiteral("fallback.ai");
    ask.title = QStringLiteral("Ask AI");
    ask.subtitle = q;
    ask.icon = ItemIcon::symbol(QStringLiteral("sparkles"), QStringLiteral("accent"));
    ask.kind = QStringLiteral("AI");
    ask.accessory = QStringLiteral("⇥");
    ask.actions = {
        ItemAction(QStringLiteral("Ask AI"), PanelKeys::returnKey, QStringLiteral("sparkles"),
                   [model, q] {
                       if (model) {
                           // The new chat comes first, so the question opens a conversation of its
                           // own instead of joining the previous one. With an empty query the chat
                           // opens and nothing is sent.
                           model->startNewChat();
                           if (!q.isEmpty())
                               model->chat().send(q);
                       }
                       return ActionOutcome::switchMode(LauncherMode::aiChat());
                   }),
    };

    ResultItem web;
    web.id = QStringLiteral("fallback.google");
    web.title = QStringLiteral("Search Google");
    web.subtitle = q;
    web.icon = ItemIcon::symbol(QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral("blue"));
    web.kind = QStringLiteral("Web");
    web.actions = {
        ItemAction(QStringLiteral("Search"), PanelKeys::returnKey, QStringLiteral("safari"),
                   [model, q] {
                       // The built-in search entry, whatever the user did to their own list.
                       const QList<Quicklink>& defaults = Quicklink::defaults();
                       // Relies on the order of the defaults: the first entry must be the web
                       // search that this row's title promises. An empty list or an address that
                       // cannot be built gives no URL, and the action then just closes the panel.
                       const std::optional<QUrl> url = defaults.isEmpty() ? std::nullopt : defaults.first().url(q);
                       return url ? open(model, *url) : ActionOutcome::close();
                   }),
    };

    // This row searches nothing itself. Its action switches to the files mode and hands over the
    // query, which needs no launcher handle.
    ResultItem files;
    files.id = QStringLiteral("fallback.files");
    files.title = QStringLiteral("Search Files");
    files.subtitle = q;
    files.icon = ItemIcon::symbol(QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("gray"));
    files.kind = QStringLiteral("Files");
    files.actions = {
        ItemAction(QStringLiteral("Search Files"), PanelKeys::returnKey, QStringLiteral("doc.text.magnifyingglass"),
                   [q] { return ActionOutcome::switchMode(LauncherMode::files()).withQuery(q); }),
    };
    return { ask, web, files };
}
