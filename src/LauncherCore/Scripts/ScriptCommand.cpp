#include "LauncherCore/Scripts/ScriptCommand.h"

#include "LauncherCore/Storage/LauncherPaths.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The contents of a regular file (through links), or nothing. A named pipe or device in the
// folder would block a plain read until someone writes to it: the file is opened without
// waiting and checked before anything is read from it.
std::optional<QByteArray> readRegularFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    QFile file;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.readAll();
}

// Runs block a thread for as long as the script runs, so they get threads of their own.
QThreadPool& scriptThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(8);
        return threads;
    }();
    return *pool;
}

QString shellForPlainFiles()
{
    const QString zsh = QStringLiteral("/bin/zsh");
    return ::access(QFile::encodeName(zsh).constData(), X_OK) == 0 ? zsh : QStringLiteral("/bin/sh");
}

// The program and leading arguments of a file's "#!" line, split the way the kernel splits it:
// the interpreter, then the rest of the line as one optional argument. None without such a line.
std::optional<QStringList> interpreterLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr qint64 lineLimit = 4096;
    QByteArray line = file.readLine(lineLimit);
    if (!line.startsWith("#!"))
        return std::nullopt;
    line = line.mid(2).trimmed();
    const auto blank = std::find_if(line.cbegin(), line.cend(), [](char c) { return c == ' ' || c == '\t'; });
    const qsizetype gap = blank - line.cbegin();
    const QByteArray program = line.left(gap);
    if (program.isEmpty())
        return std::nullopt;
    QStringList words { QFile::decodeName(program) };
    const QByteArray option = line.mid(gap).trimmed();
    if (!option.isEmpty())
        words.append(QFile::decodeName(option));
    return words;
}

} // namespace

QString toString(ScriptCommand::Mode mode)
{
    return mode == ScriptCommand::Mode::silent ? QStringLiteral("silent") : QStringLiteral("inline");
}

std::optional<ScriptCommand::Mode> scriptModeFromString(const QString& text)
{
    if (text == u"inline")
        return ScriptCommand::Mode::inline_;
    if (text == u"silent")
        return ScriptCommand::Mode::silent;
    return std::nullopt;
}

std::optional<ScriptCommand> ScriptCommand::parse(const QUrl& url, const QString& contents)
{
    std::optional<ScriptHeader> header = ScriptHeader::parse(contents);
    if (!header)
        return std::nullopt;
    return ScriptCommand { url, std::move(header->title), std::move(header->argumentPlaceholder), header->mode,
                           std::move(header->icon) };
}

QList<ScriptCommand> ScriptCommand::load(const QString& folder)
{
    QList<ScriptCommand> commands;
    const QDir dir(folder);
    if (!dir.exists())
        return commands;
    // Plain listing order (by name) is the tie-break of the stable sort below.
    const QFileInfoList children = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& child : children) {
        if (child.fileName().startsWith(u'.'))
            continue;
        const std::optional<QByteArray> bytes = readRegularFile(child.absoluteFilePath());
        if (!bytes)
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(*bytes);
        if (decoder.hasError())
            continue;
        if (std::optional<ScriptCommand> command = parse(QUrl::fromLocalFile(child.absoluteFilePath()), text))
            commands.append(std::move(*command));
    }
    // Plain code-point order: upper case sorts before lower case.
    std::stable_sort(commands.begin(), commands.end(), [](const ScriptCommand& a, const ScriptCommand& b) {
        return a.title.toUcs4() < b.title.toUcs4();
    });
    return commands;
}

QString ScriptCommand::defaultFolder()
{
    const QString path = LauncherPaths::root() + QStringLiteral("/Scripts");
    QDir().mkpath(path);
    return path;
}

QString ScriptCommand::example()
{
    return QStringLiteral("#!/bin/sh\n"
                          "# @vantrel.title Say Hello\n"
                          "# @vantrel.argument name\n"
                          "# @vantrel.icon \U0001F44B\n"
                          "\n"
                          "echo \"Hello, ${1:-world}! Today is $(date +%A).\"");
}

ScriptResult ScriptCommand::runAndWait(const std::optional<QString>& argument, const ScriptRunLimits& limits,
                                       const std::function<bool()>& isCanceled) const
{
    const QString path = url.toLocalFile();
    QString program = path;
    QStringList arguments;
    if (::access(QFile::encodeName(path).constData(), X_OK) != 0) {
        // Without the execute bit the kernel would not read the "#!" line, so it is read here.
        QStringList interpreter = interpreterLine(path).value_or(QStringList { shellForPlainFiles() });
        program = interpreter.takeFirst();
        arguments = interpreter;
        arguments.append(path);
    }
    if (argument)
        arguments.append(*argument);
    return ScriptProcess::run(program, arguments, QDir::homePath(), limits, isCanceled);
}

QFuture<ScriptResult> ScriptCommand::run(const std::optional<QString>& argument, const ScriptRunLimits& limits) const
{
    return QtConcurrent::run(&scriptThreads(), [command = *this, argument, limits](QPromise<ScriptResult>& promise) {
        promise.addResult(command.runAndWait(argument, limits, [&promise] { return promise.isCanceled(); }));
    });
}

size_t qHash(const ScriptCommand& command, size_t seed)
{
    return qHashMulti(seed, command.url, command.title, command.argumentPlaceholder.value_or(QString()),
                      command.argumentPlaceholder.has_value(), toString(command.mode), command.icon.value_or(QString()),
                      command.icon.has_value());
}
