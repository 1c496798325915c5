/*
 * Loads the note once at construction and writes it back through two single-shot timers. setText()
 * starts the save timer, and a failed write starts the retry timer; both end in save(), as does
 * flush(). A file that exists but could not be read or decoded sets m_unreadable, which makes
 * save() copy it aside before replacing it.
 */
#include "VantrelLauncher/Note/NoteModel.h"

#include "LauncherCore/Storage/LauncherPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

NoteModel::NoteModel(QObject* parent)
    : NoteModel(LauncherPaths::file(QString::fromLatin1(fileName)), parent)
{
}

NoteModel::NoteModel(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    m_saveTimer.setSingleShot(true);
    // A coarse timer may be off by about 5 percent; this one keeps the delay to the millisecond
    // where the system can.
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryDelay);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        // A running save timer is about to write the same text, so the retry leaves the work to
        // it.
        if (!m_saveTimer.isActive())
            save();
    });
    load();
}

void NoteModel::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before an error, so a partial read is told from a full one
    // only here.
    if (file.error() != QFileDevice::NoError) {
        m_unreadable = true;
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        // Writing back a lossy decoding would destroy the bytes we could not read.
        m_unreadable = true;
        return;
    }
    m_text = text;
}

void NoteModel::setText(const QString& text)
{
    m_text = text;
    emit textChanged();
    // Restarts a running timer: edits at 0 and 300 ms give one save at 700 ms.
    m_saveTimer.start();
}

bool NoteModel::flush()
{
    if (!hasPendingSave())
        return true;
    m_saveTimer.stop();
    return save();
}

std::optional<QString> NoteModel::keepAside() const
{
    const QString aside = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/vantrel-note-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".md");
    QSaveFile file(aside);
    // commit() puts the finished file in place, so a failure at any step leaves no half-written
    // copy under this name.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_text.toUtf8()) < 0 || !file.commit())
        return std::nullopt;
    return aside;
}

bool NoteModel::setAsideUnreadable()
{
    const QString aside = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A copy, not a rename, so the original stays in place until the new text is committed.
    // QFile::copy() does not overwrite, so an existing file of that name makes it fail.
    if (!QFile::copy(m_path, aside)) {
        setSaveProblem(QStringLiteral("note.md could not be read, so it is left as it is and your changes are not saved."));
        return false;
    }
    m_unreadable = false;
    return true;
}

bool NoteModel::save()
{
    // A file that has vanished since loading has nothing left to preserve, so the copy is skipped.
    if (m_unreadable && QFileInfo::exists(m_path) && !setAsideUnreadable())
        return false;
    m_unreadable = false;
    // The text goes to a temporary file that replaces the note at commit(), so a full disk leaves
    // the previous note whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_text.toUtf8()) < 0 || !file.commit()) {
        // The text stays in memory, the note says so, and the save is tried again.
        m_unsaved = true;
        setSaveProblem(QStringLiteral("Couldn't save the note: %1. Your text is kept here and saved again shortly.")
                           .arg(file.errorString()));
        m_retryTimer.start();
        return false;
    }
    m_unsaved = false;
    m_retryTimer.stop();
    setSaveProblem({});
    emit saved();
    return true;
}

void NoteModel::setSaveProblem(const QString& problem)
{
    // Repeated retries with the same error do not notify the view again.
    if (problem == m_saveProblem)
        return;
    m_saveProblem = problem;
    emit saveProblemChanged();
}

int NoteModel::wordCount(const QString& text)
{
    int count = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool space = c.isSpace();
        // Counts where a word starts: "to  be" counts at "t" and at "b", giving 2, however many
        // spaces lie between.
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}
