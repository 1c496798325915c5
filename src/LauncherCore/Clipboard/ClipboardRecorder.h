#pragma once

#include "LauncherCore/Clipboard/ClipboardError.h"
#include "LauncherCore/Clipboard/ClipboardItem.h"
#include "LauncherCore/Clipboard/ClipboardReader.h"
#include "LauncherCore/Clipboard/ClipboardRetention.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

class ClipboardStore;
class QObject;

// The settings the clipboard history reads on every poll and prune.
struct ClipboardRecorderSettings {
    bool enabled = true;
    QStringList ignoredApps;
    ClipboardRetention retention;
};

// The application in front when a copy is seen.
struct ClipboardSource {
    std::optional<QString> name;
    std::optional<QString> bundleID; // the desktop-file id on Linux
    QStringList windowClass;         // WM_CLASS instance and class of its window
};

// Decides what a clipboard change becomes in the history and records it. Each change is looked
// at once: whatever a poll decides, the next poll waits for a newer change.
class ClipboardRecorder {
public:
    // Format marking the program's own clipboard writes, offered with an empty value.
    static inline const QString ownWriteType = QStringLiteral("com.vantrel.launcher.own-write");
    // KDE's tools and Linux password managers set this to "secret" on copied passwords.
    static inline const QString passwordManagerHintType = QStringLiteral("x-kde-passwordManagerHint");
    // A copy above this size is not recorded.
    static constexpr qsizetype maximumItemBytes = 50 * 1024 * 1024;
    static constexpr auto pollInterval = std::chrono::milliseconds(400);
    static constexpr auto pruneInterval = std::chrono::hours(1);

    // Formats whose presence keeps a copy out of the history.
    static const QStringList& skippedTypes();
    // Linux password managers, by desktop-file id or WM_CLASS; honoured beside the user's ignored list.
    static const QStringList& linuxPasswordManagers();
    // Whether the application is named in `ignored`, by its desktop-file id or either part of its
    // WM_CLASS, without regard to case (a window class is "Bitwarden", its desktop id "bitwarden").
    static bool isIgnored(const ClipboardSource& source, const QStringList& ignored);

    enum class Outcome {
        unchanged,   // no change since the last poll
        disabled,    // history switched off
        unreadable,  // the clipboard could not be read
        marked,      // own write, concealed, transient or generated content
        ignoredApp,  // an ignored application is in front
        tooLarge,    // above maximumItemBytes
        nothing,     // nothing recordable
        recorded,    // handed to the store (which may still have skipped blank text)
        saving,      // on its way to the store on the store's own thread; onSaved tells the end
        failed,      // the store refused it
    };

    using SettingsProvider = std::function<ClipboardRecorderSettings()>;
    using SourceProvider = std::function<ClipboardSource()>;
    using Clock = std::function<QDateTime()>;

    // Starts from the clipboard's current change, so what is there already is never recorded.
    ClipboardRecorder(ClipboardStore& store, ClipboardReader& reader, SettingsProvider settings,
                      SourceProvider frontmost, Clock clock = &QDateTime::currentDateTimeUtc);

    Outcome poll();
    // From now on copies are written on the store's own thread, so a huge one never holds up the
    // caller: poll() answers `saving` for them, and onSaved (then onChange) runs on the main
    // thread once the copy is stored or refused, while `context` lives.
    void saveInBackground(QObject* context) { m_background = context; }
    std::function<void(Outcome)> onSaved;
    // Removes unpinned rows older than the retention allows; nothing for `forever`.
    void prune();

    std::function<void()> onChange;

private:
    Outcome capture(const QStringList& types, const ClipboardSource& source);
    Outcome record(ClipboardItem::Kind kind, const QString& text, const std::optional<QByteArray>& image,
                   const ClipboardSource& source);
    bool carriesSkippedMarker(const QStringList& types);
    Outcome saved(const std::expected<std::optional<std::int64_t>, ClipboardError>& added);

    ClipboardStore& m_store;
    ClipboardReader& m_reader;
    SettingsProvider m_settings;
    SourceProvider m_frontmost;
    Clock m_clock;
    std::uint64_t m_lastChange = 0;
    QObject* m_background = nullptr;
};
