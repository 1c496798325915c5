#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// The floating note's text, kept in "note.md" in the data folder and saved shortly after each
// edit. A pending save is written at once by flush(), which the application calls when it
// quits (also on SIGTERM). A note file that exists but cannot be read is never overwritten
// blindly: before the first save it is copied aside, and when even that fails the edits stay in
// memory and `saveProblem` says why. A save that fails (a full disk, a folder that went
// read-only) is shown by `saveProblem` too, and tried again every `retryDelay` until it works.
class NoteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the note controller.")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY textChanged)
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    static constexpr std::chrono::milliseconds saveDelay { 400 };
    static constexpr std::chrono::milliseconds retryDelay { 2000 };
    static constexpr const char* fileName = "note.md";

    explicit NoteModel(QObject* parent = nullptr); // "note.md" in the data folder
    explicit NoteModel(const QString& path, QObject* parent = nullptr);

    QString text() const { return m_text; }
    // Every assignment schedules a save, even of the same text.
    void setText(const QString& text);
    int wordCount() const { return wordCount(m_text); }
    QString saveProblem() const { return m_saveProblem; }
    QString path() const { return m_path; }

    bool hasPendingSave() const { return m_saveTimer.isActive() || m_unsaved; }
    // Writes a pending save now; true when nothing was pending or the write succeeded.
    bool flush();
    // For the last moment (quitting) when flush() failed: writes the text to a new file in the
    // temporary folder and answers its path, or nothing when even that fails.
    std::optional<QString> keepAside() const;

    // Runs of non-whitespace characters.
    static int wordCount(const QString& text);

signals:
    void textChanged();
    void saveProblemChanged();
    void saved();

private:
    void load();
    bool save();
    bool setAsideUnreadable();
    void setSaveProblem(const QString& problem);

    QString m_path;
    QString m_text;
    QString m_saveProblem;
    bool m_unreadable = false;
    bool m_unsaved = false; // the last save failed; the text is only in memory
    QTimer m_saveTimer;
    QTimer m_retryTimer;
};
