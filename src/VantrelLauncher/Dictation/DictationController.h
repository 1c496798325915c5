#pragma once

#include "LauncherCore/Dictation/DictationTrigger.h"
#include "Platform/Input/KeyListener.h"
#include "Platform/Windows/RunningApplication.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class AIStream;
class ClipboardStore;
class LauncherClock;
class Preferences;
class QNetworkAccessManager;
class TypingDesk;

// Push-to-talk dictation: holding the trigger key records, its release turns the speech into
// cleaned text pasted into the window the user was in; a quick double tap records hands-free
// until the next release; typing while the key is held, or Escape, cancels. It watches the keys
// through the desktop's shared key listener and takes Escape only while dictating.
class DictationController : public QObject {
    Q_OBJECT
public:
    using Ms = std::chrono::milliseconds;
    static constexpr Ms pillDelay { 180 };    // a press shorter than this shows nothing
    static constexpr Ms tapLimit { 250 };     // a shorter press is a tap, not a recording
    static constexpr Ms doubleTapGap { 450 }; // between a tap's release and the next tap's release
    static constexpr Ms polishLimit { 6000 };
    static constexpr Ms restoreDelay { 400 }; // after the paste, the clipboard comes back
    static constexpr Ms goneNoticeTime { 3500 };

    static inline const QString startSound = QStringLiteral("Tink");
    static inline const QString stopSound = QStringLiteral("Pop");
    static inline const QString historySource = QStringLiteral("Dictation");
    static inline const QString clipboardNotKeptNotice
        = QStringLiteral("The clipboard couldn't be kept, so nothing was pasted; the text is in the clipboard history");

    // The speech engine as the controller drives it. `done` callbacks run on the GUI thread;
    // the level and download callbacks may come from any thread.
    class Engine {
    public:
        virtual ~Engine() = default;
        virtual bool microphoneAllowed() const = 0;
        virtual bool isRecording() const = 0;
        virtual void warmUp(const QString& locale, const QStringList& vocabulary) = 0;
        // `done` gets the failure's description, or nothing once recording runs.
        virtual void start(const QString& locale, const QStringList& vocabulary,
                           std::function<void(std::optional<QString> failure)> done) = 0;
        // `done` gets the final text; empty when nothing was recording.
        virtual void finish(std::function<void(QString text)> done) = 0;
        virtual void cancel() = 0;

        std::function<void(float level)> onLevel;
        std::function<void(double progress)> onDownloadProgress;
    };

    // The floating pill.
    class Pill {
    public:
        enum class State { listening, transcribing, polishing };
        virtual ~Pill() = default;
        virtual void show(State state, std::optional<bool> handsFree) = 0;
        virtual void showDownloading(double progress) = 0;
        virtual bool isDownloading() const = 0;
        // Shows a message that goes away by itself.
        virtual void flash(const QString& message) = 0;
        virtual void hide() = 0;
        virtual void pushLevel(float level) = 0;
        virtual void resetLevel() = 0;
    };

    struct Parts {
        KeyListener& keys;
        Engine& engine;
        Pill& pill;
        TypingDesk& desk;
        LauncherClock& clock;
        std::function<void(const QString& name)> playSound;
        std::function<bool()> trusted;
        // The rule-based clean-up of a dictated text and the instruction sent with it for a polish.
        std::function<QString(const QString& text)> clean;
        QString polishPrompt;
        std::function<std::optional<QString>(const QString& account)> keyLookup; // the keyring when none
        QNetworkAccessManager* session = nullptr; // the AI's; the shared one when none
    };

    DictationController(Preferences& preferences, ClipboardStore& clipboard, Parts parts, QObject* parent = nullptr);
    ~DictationController() override;

    // Listens for the trigger while dictation is on and the desktop can be watched.
    void configure();

    bool isListening() const;
    bool isDictating() const { return m_dictating; }
    bool isHandsFree() const { return m_handsFree; }
    std::optional<RunningApplication> targetApp() const { return m_targetApp; }

    // The key the stored trigger stands for on this desktop, and its name for the user.
    static KeyEvent::Key keyFor(DictationTrigger trigger);
    static QString keyLabel(DictationTrigger trigger);

    // The text stage of a finished dictation: clean, polish when asked, record and paste. Runs
    // `done` with whether the pill already says something of its own.
    void deliver(const QString& text, std::function<void(bool noticeShown)> done);

private:
    void handle(const KeyEvent& event);
    void triggerDown();
    void triggerUp(Ms held);
    void beginRecording();
    void startFinished(const std::optional<QString>& failure);
    void finish();
    void cancel();
    void endCancelled();
    void prepareNext();
    void setDictating(bool dictating);
    void play(const QString& sound);
    Ms since(const QDateTime& then) const;

    void polish(const QString& cleaned, std::function<void(std::optional<QString>)> done);
    bool insert(const QString& text);
    // When the user's clipboard could not be saved: it is not borrowed.
    void typeInstead(const QString& text, const std::optional<RunningApplication>& target);

    Preferences& m_preferences;
    ClipboardStore& m_clipboard;
    Parts m_parts;

    DictationTrigger m_trigger;
    bool m_dictating = false;
    bool m_keyIsDown = false;
    QDateTime m_keyDownAt;
    QDateTime m_lastTapAt;
    bool m_loggedInactive = false;
    bool m_usedAsModifier = false;
    bool m_handsFree = false;
    // The pending pill show, cancelled by moving on to a new number.
    quint64 m_showGeneration = 0;
    // Each cancel starts a new number: a finishing dictation that sees another number was
    // cancelled and inserts nothing.
    quint64 m_session = 0;
    bool m_startPending = false;
    bool m_cancelAfterStart = false;
    QList<std::function<void()>> m_afterStart;
    std::optional<RunningApplication> m_targetApp;
    QPointer<AIStream> m_polish;
};
