/*
 * Turns a desktop entry into a running program. launch() is the way in: it calls the application
 * over D-Bus when the entry allows that and the bus is connected. Otherwise, or when the call
 * fails and there is an Exec line, it goes to execute(). That builds the argument list with
 * commandLine(), wraps it with terminalCommand() if the entry asks for a terminal, resolves the
 * program against the stored search path and starts it detached. Failures travel back as text in
 * std::expected and reach the log and the caller through one lambda in launch().
 */
#include "Platform/Apps/AppLauncher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QVariantMap>

namespace {

Q_LOGGING_CATEGORY(lcApps, "com.vantrel.launcher.apps")

// How a terminal emulator takes the command it should run after its own options.
struct TerminalKind {
    // A bare name: it is looked up on the search path and compared with the file name of the
    // $TERMINAL program.
    const char* program;
    // Goes between the terminal's program and the command; empty for terminals that take the
    // command directly, as in "kitty top".
    QStringList separator;
};

const QList<TerminalKind>& knownTerminals()
{
    // The order is the preference: terminalCommand() takes the first entry it can find, so the
    // generic x-terminal-emulator comes before any particular terminal.
    static const QList<TerminalKind> terminals {
        { "x-terminal-emulator", { QStringLiteral("-e") } },
        { "gnome-terminal", { QStringLiteral("--") } },
        { "kgx", { QStringLiteral("--") } },
        { "konsole", { QStringLiteral("-e") } },
        { "xfce4-terminal", { QStringLiteral("-x") } },
        { "mate-terminal", { QStringLiteral("-x") } },
        { "lxterminal", { QStringLiteral("-e") } },
        { "tilix", { QStringLiteral("-e") } },
        { "alacritty", { QStringLiteral("-e") } },
        { "kitty", {} },
        { "foot", {} },
        { "wezterm", { QStringLiteral("start"), QStringLiteral("--") } },
        { "urxvt", { QStringLiteral("-e") } },
        { "xterm", { QStringLiteral("-e") } },
    };
    return terminals;
}

// Splits an Exec line into arguments, undoing its double quotes and their backslash escapes.
// Each argument remembers whether it was quoted: only an unquoted field code may stand for a
// list of arguments (or none).
struct Argument {
    QString text;
    bool quoted = false;
};

// Walks the line once, with one flag for being inside an argument and one for being inside quotes.
// The line app "a \"b\"" "" gives three arguments: app, then a "b", then an empty one.
std::expected<QList<Argument>, QString> splitExec(const QString& line)
{
    QList<Argument> arguments;
    Argument current;
    bool inArgument = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes) {
            // Only these four characters lose their backslash. Before any other one it stays, so
            // "a\n" in quotes keeps both the backslash and the n. Outside quotes a backslash is
            // ordinary text.
            if (c == u'\\' && i + 1 < line.size()) {
                const QChar next = line[i + 1];
                if (next == u'"' || next == u'`' || next == u'$' || next == u'\\') {
                    current.text += next;
                    ++i;
                    continue;
                }
            }
            if (c == u'"') {
                inQuotes = false;
                continue;
            }
            current.text += c;
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            // The flag decides, not whether the text is empty: a pair of empty quotes still yields
            // an argument, while a run of spaces yields none.
            if (inArgument)
                arguments.append(current);
            current = {};
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'"') {
            inQuotes = true;
            // Marks the whole argument, even when the quotes cover only a part of it.
            current.quoted = true;
            continue;
        }
        current.text += c;
    }
    if (inQuotes)
        return std::unexpected(QStringLiteral("The entry's command line has an unclosed quote."));
    // The last argument has no blank after it that would have closed it in the loop.
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString fileArgument(const QUrl& url, bool asURL)
{
    // A remote address has no local path to give, so it goes out as a URL even for %f and %F.
    if (asURL || !url.isLocalFile())
        return url.toString(QUrl::FullyEncoded);
    return url.toLocalFile();
}

} // namespace

AppLauncher::Environment AppLauncher::Environment::current()
{
    Environment environment;
    // Empty parts are dropped, so a stray "::" in $PATH does not add an entry without a folder
    // name.
    environment.executablePaths = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    environment.terminal = qEnvironmentVariable("TERMINAL");
    return environment;
}

AppLauncher::AppLauncher(Environment environment) : m_environment(std::move(environment)) {}

std::expected<QStringList, QString> AppLauncher::commandLine(const InstalledApp& app, const QList<QUrl>& files)
{
    const auto split = splitExec(app.exec);
    if (!split)
        return std::unexpected(split.error());

    QStringList result;
    for (const Argument& argument : *split) {
        // A field code standing alone may expand to several arguments or to none.
        const QString& text = argument.text;
        if (!argument.quoted && text.size() == 2 && text[0] == u'%') {
            switch (text[1].unicode()) {
            case u'f':
            case u'u':
                if (!files.isEmpty())
                    result.append(fileArgument(files.first(), text[1] == u'u'));
                // Moves on to the next argument, past the expansion below; without files nothing
                // has been appended, so the argument vanishes.
                continue;
            case u'F':
            case u'U':
                for (const QUrl& file : files)
                    result.append(fileArgument(file, text[1] == u'U'));
                continue;
            case u'i':
                if (!app.icon.isEmpty())
                    result << QStringLiteral("--icon") << app.icon;
                continue;
            // Codes that never stand for a list, such as %c, are left to the character loop below,
            // which also rejects unknown ones.
            default:
                break;
            }
        }
        QString expanded;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'%') {
                expanded += text[i];
                continue;
            }
            if (i + 1 >= text.size())
                return std::unexpected(QStringLiteral("The entry's command line ends with a lone “%”."));
            // Stepping past the code keeps a "%" that came from "%%" from being read again: "%%f"
            // gives the plain text "%f".
            const QChar code = text[++i];
            switch (code.unicode()) {
            case u'%':
                expanded += u'%';
                break;
            case u'c':
                expanded += app.name;
                break;
            case u'k':
                expanded += app.url.toLocalFile();
                break;
            // Inside a longer argument a list gives its first file, the icon its name.
            case u'f':
            case u'F':
            case u'u':
            case u'U':
                if (!files.isEmpty())
                    expanded += fileArgument(files.first(), code == u'u' || code == u'U');
                break;
            case u'i':
                expanded += app.icon;
                break;
            case u'd':
            case u'D':
            case u'n':
            case u'N':
            case u'v':
            case u'm':
                break; // deprecated: dropped
            default:
                return std::unexpected(QStringLiteral("The entry's command line has an unknown field code “%%1”.").arg(code));
            }
        }
        // An unquoted argument that expands to nothing, such as a lone %d, disappears; a quoted
        // one stays as an empty argument.
        if (!expanded.isEmpty() || argument.quoted)
            result.append(expanded);
    }
    // A quoted empty first argument survives the step above, hence the second test.
    if (result.isEmpty() || result.first().isEmpty())
        return std::unexpected(QStringLiteral("The entry has no command to run."));
    return result;
}

QString AppLauncher::findExecutable(const QString& name) const
{
    // A name with a slash is taken as a path and not searched for. execute() relies on this when
    // terminalCommand() has already put a full path first.
    if (name.contains(u'/'))
        return QFileInfo(name).isExecutable() ? name : QString();
    // The first folder with a match wins, as in a shell's own search.
    for (const QString& folder : m_environment.executablePaths) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return {};
}

std::optional<QStringList> AppLauncher::terminalCommand(const QStringList& command) const
{
    // The freedesktop proposal's launcher takes the command as it is.
    if (const QString exec = findExecutable(QStringLiteral("xdg-terminal-exec")); !exec.isEmpty())
        return QStringList { exec } + command;
    // A $TERMINAL that cannot be found is passed over, and the table below is tried instead.
    if (!m_environment.terminal.isEmpty()) {
        const QString program = findExecutable(m_environment.terminal);
        if (!program.isEmpty()) {
            // A terminal that is not in the table is given -e. The match is on the file name, so
            // /usr/bin/kitty still gets kitty's empty separator.
            QStringList separator { QStringLiteral("-e") };
            const QString base = QFileInfo(program).fileName();
            for (const TerminalKind& kind : knownTerminals()) {
                if (base == QLatin1String(kind.program))
                    separator = kind.separator;
            }
            return QStringList { program } + separator + command;
        }
    }
    for (const TerminalKind& kind : knownTerminals()) {
        const QString program = findExecutable(QLatin1String(kind.program));
        if (!program.isEmpty())
            return QStringList { program } + kind.separator + command;
    }
    return std::nullopt;
}

AppLauncher::Result AppLauncher::execute(const InstalledApp& app) const
{
    const auto command = commandLine(app);
    if (!command)
        return std::unexpected(command.error());
    QStringList argv = *command;
    if (app.terminal) {
        const std::optional<QStringList> wrapped = terminalCommand(argv);
        if (!wrapped)
            return std::unexpected(QStringLiteral("No terminal emulator was found to run %1 in.").arg(app.name));
        argv = *wrapped;
    }
    // For a terminal entry the first argument is now the terminal, so this looks up the terminal
    // and leaves the application's own program for it to find.
    const QString program = findExecutable(argv.first());
    if (program.isEmpty())
        return std::unexpected(QStringLiteral("%1 could not be started: “%2” was not found.").arg(app.name, argv.first()));
    QProcess process;
    process.setProgram(program);
    process.setArguments(argv.mid(1));
    const QString folder = app.workingDirectory.isEmpty() ? QDir::homePath() : app.workingDirectory;
    process.setWorkingDirectory(folder);
    // The started program is the user's, not a child that shares our output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Success means only that the program was started; how it exits later is not known here. The
    // local QProcess may go out of scope because it does not own a detached program.
    if (!process.startDetached())
        return std::unexpected(QStringLiteral("%1 could not be started.").arg(app.name));
    return {};
}

// The id org.example.My-App becomes /org/example/My_App, since D-Bus object paths do not allow a
// dash.
QString AppLauncher::objectPath(const QString& desktopFileID)
{
    QString path = desktopFileID;
    path.replace(u'.', u'/');
    path.replace(u'-', u'_');
    return u'/' + path;
}

void AppLauncher::launch(const InstalledApp& app, QObject* context, Done done)
{
    // hasContext is kept apart from the pointer because a null QPointer alone cannot tell "no
    // context was given" from "the context has been destroyed". In the second case done is
    // skipped, though an error is still logged.
    const auto report = [context = QPointer<QObject>(context), hasContext = context != nullptr,
                         done](const Result& result) {
        if (!result)
            qCWarning(lcApps).noquote() << result.error();
        if (done && (!hasContext || context))
            done(result);
    };
    // On this path done runs before launch() returns; after a D-Bus call it runs later, from the
    // event loop. Callers have to cope with both.
    if (!app.dbusActivatable || !app.bundleID || !m_environment.bus.isConnected()) {
        report(execute(app));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(*app.bundleID, objectPath(*app.bundleID),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("Activate"));
    // Activate takes one dictionary of platform data, sent empty here; without the argument the
    // call would not match the method's signature.
    call << QVariantMap();
    // Has no parent, so the handler below must delete it.
    auto* watcher = new QDBusPendingCallWatcher(m_environment.bus.asyncCall(call));
    // The launcher and the entry are copied into the lambda, since either may be gone when the
    // reply arrives.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, report, launcher = *this, app]() {
                         watcher->deleteLater();
                         const QDBusPendingReply<> reply = *watcher;
                         if (!reply.isError()) {
                             report({});
                             return;
                         }
                         // Entries that name a program can still be started without the bus.
                         if (!app.exec.trimmed().isEmpty()) {
                             report(launcher.execute(app));
                             return;
                         }
                         report(std::unexpected(
                             QStringLiteral("%1 could not be activated: %2").arg(app.name, reply.error().message())));
                     });
}
