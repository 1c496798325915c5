#pragma once

#include "LauncherCore/Scripts/ScriptError.h"
#include "LauncherCore/Scripts/ScriptHeader.h"
#include "LauncherCore/Scripts/ScriptProcess.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

// A user's shell script that declares itself with "@vantrel.<key> <value>" lines near its top.
struct ScriptCommand {
    using Mode = ScriptMode;

    QUrl url;
    QString title;
    std::optional<QString> argumentPlaceholder;
    Mode mode = Mode::inline_;
    std::optional<QString> icon;

    // Identity: the script's path.
    QString id() const { return url.toLocalFile(); }

    // Reads the header tags of a script's text; nothing when it has no non-empty title.
    static std::optional<ScriptCommand> parse(const QUrl& url, const QString& contents);
    // The commands of a folder's visible, readable UTF-8 files, sorted by title. Never fails.
    static QList<ScriptCommand> load(const QString& folder);
    // "Scripts" in the data folder, created when missing.
    static QString defaultFolder();
    static QString example();

    // Runs the script on a worker thread with the argument as its only argument (never shell
    // text): the file itself when it is executable, else through /bin/zsh or, without it, /bin/sh.
    // The output is standard output and standard error merged, trimmed. Cancelling the future
    // stops the script like the time limit does.
    QFuture<ScriptResult> run(const std::optional<QString>& argument, const ScriptRunLimits& limits = {}) const;
    // The same run, blocking the calling thread.
    ScriptResult runAndWait(const std::optional<QString>& argument, const ScriptRunLimits& limits = {},
                            const std::function<bool()>& isCanceled = {}) const;

    friend bool operator==(const ScriptCommand&, const ScriptCommand&) = default;
};

QString toString(ScriptCommand::Mode mode);
std::optional<ScriptCommand::Mode> scriptModeFromString(const QString& text);

size_t qHash(const ScriptCommand& command, size_t seed = 0);
