/*
 * Turns presses of one trigger key into recorded speech, and the recognised text into input for
 * the application that was in front when recording began. Key events reach handle; triggerDown
 * starts the engine at once, and triggerUp decides whether to finish, cancel or go on hands-free.
 * Finished text passes through cleaning, optional AI polish and the clipboard history, then is
 * pasted or typed. Late answers are checked against two counters: m_showGeneration for the delayed
 * listening pill, m_session for the text. Keys are ignored until configure has attached the
 * listener.
 */
#include "VantrelLauncher/Dictation/DictationController.h"

#include "LauncherCore/AI/AIClient.h"
#include "LauncherCore/AI/AIStream.h"
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Launcher/LauncherClock.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "Platform/Permissions/PermissionNotifier.h"
#include "VantrelLauncher/Typing/TypingDesk.h"

#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcDictation, "com.vantrel.launcher.dictation")

namespace {

const char* yesNo(bool value)
{
    return value ? "true" : "false";
}

// Long before any tap: the first tap never makes a double tap.
QDateTime distantPast()
{
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

} // namespace

DictationController::DictationController(Preferences& preferences, ClipboardStore& clipboard, Parts parts, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_clipboard(clipboard)
    , m_parts(std::move(parts))
    , m_keyDownAt(distantPast())
    , m_lastTapAt(distantPast())
{
    // Connected once for the controller's life; handle drops events while the controller is not
    // attached, so configure only attaches and detaches.
    connect(&m_parts.keys, &KeyListener::keyEvent, this, &DictationController::handle);
    QPointer<DictationController> self(this);
    // Levels and download progress come from the audio and recogniser threads.
    m_parts.engine.onLevel = [self](float level) {
        QMetaObject::invokeMethod(self.data(), [self, level] {
            if (self)
                self->m_parts.pill.pushLevel(level);
        }, Qt::QueuedConnection);
    };
    m_parts.engine.onDownloadProgress = [self](double progress) {
        QMetaObject::invokeMethod(self.data(), [self, progress] {
            if (!self)
                return;
            // A progress of 0.4 shows the download; at 1 the pill is hidden only if it still shows
            // the download, so a listening pill that has replaced it stays.
            if (progress < 1)
                self->m_parts.pill.showDownloading(progress);
            else if (self->m_parts.pill.isDownloading())
                self->m_parts.pill.hide();
        }, Qt::QueuedConnection);
    };
}

DictationController::~DictationController()
{
    // Takes back what was set up on the parts. Escape is released even if a dictation is still
    // running, or the applications would go on without it.
    m_parts.engine.onLevel = nullptr;
    m_parts.engine.onDownloadProgress = nullptr;
    m_parts.keys.releaseEscape();
    m_parts.keys.detach(this);
}

KeyEvent::Key DictationController::keyFor(DictationTrigger trigger)
{
    // fn never reaches X11 programs; the stored "fn" (the default) stands for Right Ctrl.
    switch (trigger.value()) {
    case DictationTrigger::fn:
        return KeyEvent::Key::rightControl;
    case DictationTrigger::rightOption:
        return KeyEvent::Key::rightAlt;
    case DictationTrigger::rightCommand:
        return KeyEvent::Key::rightSuper;
    }
    return KeyEvent::Key::rightControl;
}

// Goes through keyFor, so the label names the key that is really listened for: a stored fn reads
// "Right Ctrl".
QString DictationController::keyLabel(DictationTrigger trigger)
{
    switch (keyFor(trigger)) {
    case KeyEvent::Key::rightAlt:
        return QStringLiteral("Right Alt");
    case KeyEvent::Key::rightSuper:
        return QStringLiteral("Right Super");
    default:
        return QStringLiteral("Right Ctrl");
    }
}

bool DictationController::isListening() const
{
    return m_parts.keys.isAttached(this);
}

// Brings the key listener in line with the preferences and the permission, and can be called after
// each change. The trigger is read again even when already attached, so a new key counts from the
// next event.
void DictationController::configure()
{
    m_trigger = m_preferences.dictationTrigger();
    const bool trusted = m_parts.trusted ? m_parts.trusted() : false;
    if (m_preferences.dictationEnabled() && trusted) {
        const bool microphone = m_parts.engine.microphoneAllowed();
        if (!isListening()) {
            const bool started = m_parts.keys.attach(this);
            qCInfo(lcDictation, "fn listener %s; trigger=%s mic=%s", started ? "started" : "FAILED to start",
                   qUtf8Printable(m_trigger.rawValue()), yesNo(microphone));
        }
        // Done on repeated calls too, not just on attaching, so a changed locale or vocabulary
        // reaches the engine.
        if (microphone)
            m_parts.engine.warmUp(m_preferences.dictationLocale(), m_preferences.dictationVocabulary());
        return;
    }
    if (isListening()) {
        m_parts.keys.detach(this);
    } else if (!m_loggedInactive) {
        // Logged once only, since configure may run many times while dictation is off.
        m_loggedInactive = true;
        qCInfo(lcDictation, "fn listener off: enabled=%s accessibility=%s", yesNo(m_preferences.dictationEnabled()),
               yesNo(trusted));
    }
}

DictationController::Ms DictationController::since(const QDateTime& then) const
{
    return Ms(then.msecsTo(m_parts.clock.now()));
}

void DictationController::handle(const KeyEvent& event)
{
    if (!isListening() || event.type == KeyEvent::Type::buttonDown)
        return;
    const KeyEvent::Key trigger = keyFor(m_trigger);
    if (event.type == KeyEvent::Type::keyUp) {
        if (event.key == trigger) {
            // A release whose press was not seen, as when the listener was attached with the key
            // already held, has no start time and is ignored.
            if (!m_keyIsDown)
                return;
            m_keyIsDown = false;
            triggerUp(since(m_keyDownAt));
        } else if (m_keyIsDown && event.isModifier()) {
            // Another modifier let go during the hold may have been pressed before the trigger;
            // this still makes it a chord.
            m_usedAsModifier = true;
        }
        return;
    }
    // m_dictating stays true until the text is delivered, so Escape also cancels during
    // transcribing and polishing.
    if (event.key == KeyEvent::Key::escape && m_dictating) {
        cancel();
        return;
    }
    if (event.key == trigger) {
        // Repeated presses of a held key must not restart m_keyDownAt, or a long hold would be
        // measured as a tap.
        if (m_keyIsDown)
            return;
        m_keyIsDown = true;
        m_keyDownAt = m_parts.clock.now();
        m_usedAsModifier = false;
        triggerDown();
        return;
    }
    if (m_keyIsDown && !m_handsFree) {
        // A chord with the trigger, or typing while it is held: not a dictation.
        m_usedAsModifier = true;
        // An ordinary key cancels at once; a further modifier only marks the hold, and the cancel
        // waits for the trigger's release.
        if (!event.isModifier() && m_dictating)
            cancel();
    }
}

// Recording starts before it is known whether this is a hold or a tap, so the first words are not
// lost. The pill and the sound wait for pillDelay, so a press that ends sooner shows nothing here.
void DictationController::triggerDown()
{
    if (m_handsFree)
        return; // the press that ends hands-free acts at its release
    // Numbered before the start: a start that fails at once cancels this show too.
    const quint64 generation = ++m_showGeneration;
    beginRecording();
    m_parts.clock.schedule(pillDelay, this, [this, generation] {
        // A release and a new press within the delay leave m_keyIsDown true again; only the
        // generation tells that this timer belongs to the earlier press.
        if (generation != m_showGeneration || !m_keyIsDown || m_usedAsModifier)
            return;
        m_parts.pill.show(Pill::State::listening, std::nullopt);
        play(startSound);
    });
}

// The order of the tests matters: hands-free ends whatever the length of the press, a chord is
// cancelled even when held long, and only then does tapLimit separate a dictation from a tap.
void DictationController::triggerUp(Ms held)
{
    if (m_handsFree) {
        m_handsFree = false;
        finish();
        return;
    }
    ++m_showGeneration;
    if (m_usedAsModifier) {
        cancel();
        return;
    }
    if (held >= tapLimit) {
        finish();
        return;
    }
    // First tap: its recording is thrown away and its time kept. The gap runs from release to
    // release, so a second tap let go within doubleTapGap passes on to hands-free.
    if (since(m_lastTapAt) >= doubleTapGap) {
        m_lastTapAt = m_parts.clock.now();
        cancel();
        return;
    }
    // The second tap of a double tap: hands-free. A cancel of the first tap still waiting for
    // its start is dropped, so the recording that start brings up goes on.
    m_lastTapAt = distantPast();
    m_handsFree = true;
    m_cancelAfterStart = false;
    // Timing decides whether a recording exists here: the second press may have begun one, or the
    // first tap's delayed cancel may have ended it during that press, and then a new one is begun.
    if (!m_parts.engine.isRecording() && !m_startPending)
        beginRecording();
    else
        setDictating(true);
    m_parts.pill.show(Pill::State::listening, true);
    play(startSound);
}

// Does nothing while a start is pending or a recording runs, so one start is outstanding at most.
void DictationController::beginRecording()
{
    if (m_startPending || m_parts.engine.isRecording())
        return;
    // Noted now because the focus can move before the text is ready; insert sends the text to this
    // application.
    m_targetApp = m_parts.desk.frontmostApplication();
    if (!m_parts.engine.microphoneAllowed()) {
        qCInfo(lcDictation, "fn pressed but microphone not allowed; opening onboarding");
        PermissionNotifier::post();
        return;
    }
    m_parts.pill.resetLevel();
    setDictating(true);
    // Set before the engine is called: if it answered from inside the call, startFinished would
    // clear the flag first and it would then stay set.
    m_startPending = true;
    QPointer<DictationController> self(this);
    m_parts.engine.start(m_preferences.dictationLocale(), m_preferences.dictationVocabulary(),
                         [self](std::optional<QString> failure) {
                             if (self)
                                 self->startFinished(failure);
                         });
}

void DictationController::startFinished(const std::optional<QString>& failure)
{
    m_startPending = false;
    if (failure) {
        qCWarning(lcDictation, "dictation failed to start: %s", qUtf8Printable(*failure));
        // Makes the delayed listening pill out of date, so it cannot cover the failure message.
        ++m_showGeneration;
        setDictating(false);
        m_parts.pill.flash(*failure);
    }
    if (m_cancelAfterStart) {
        m_cancelAfterStart = false;
        endCancelled();
    }
    // The list is emptied before it is walked, so a step that queues another one adds it to a
    // fresh list.
    const QList<std::function<void()>> waiting = std::exchange(m_afterStart, {});
    for (const auto& next : waiting)
        next();
}

// Ends the recording and delivers its text. If the engine is still starting, the work waits in
// m_afterStart until startFinished runs it. The session is noted now and compared at each later
// step: if it is 7 here and a cancel makes it 8, the text is dropped.
void DictationController::finish()
{
    m_parts.pill.show(Pill::State::transcribing, std::nullopt);
    play(stopSound);
    const quint64 session = m_session;
    QPointer<DictationController> self(this);
    auto finishing = [self, session] {
        if (!self)
            return;
        self->m_parts.engine.finish([self, session](QString text) {
            if (!self)
                return;
            qCInfo(lcDictation, "dictation finished: %ld characters", long(text.size()));
            // Cancelled meanwhile (Escape while transcribing): nothing is inserted.
            if (session != self->m_session)
                return;
            self->deliver(text, [self, session](bool noticeShown) {
                if (!self || session != self->m_session)
                    return;
                self->setDictating(false);
                // A notice flashed by insert must stay readable, so the pill is hidden only when
                // there was none.
                if (!noticeShown)
                    self->m_parts.pill.hide();
                self->prepareNext();
            });
        });
    };
    if (m_startPending)
        m_afterStart.append(finishing);
    else
        finishing();
}

void DictationController::cancel()
{
    // Raising both counters makes a waiting pill and any text on its way stale at once, even when
    // the engine itself can be stopped only later.
    ++m_showGeneration;
    ++m_session;
    m_handsFree = false;
    if (m_polish) {
        m_polish->cancel();
        m_polish->deleteLater();
    }
    // The engine is stopped once its start is through, never while it is still starting.
    if (m_startPending) {
        m_cancelAfterStart = true;
        return;
    }
    endCancelled();
}

// The second half of a cancel, reached directly from cancel or, after a pending start, from
// startFinished.
void DictationController::endCancelled()
{
    m_parts.engine.cancel();
    setDictating(false);
    m_parts.pill.hide();
    prepareNext();
}

void DictationController::prepareNext()
{
    m_parts.engine.warmUp(m_preferences.dictationLocale(), m_preferences.dictationVocabulary());
}

void DictationController::setDictating(bool dictating)
{
    // Only a real change touches the Escape grab, so setting the same state twice does not grab it
    // twice.
    if (dictating == m_dictating)
        return;
    m_dictating = dictating;
    // Escape belongs to the applications except while a dictation can be cancelled with it.
    if (dictating)
        m_parts.keys.grabEscape();
    else
        m_parts.keys.releaseEscape();
}

void DictationController::play(const QString& sound)
{
    if (m_preferences.dictationSounds() && m_parts.playSound)
        m_parts.playSound(sound);
}

// Calls `done` with true when insert has left a notice on the pill, otherwise false. Text that is
// empty after cleaning ends here and leaves no history entry.
void DictationController::deliver(const QString& text, std::function<void(bool)> done)
{
    const QString cleaned = m_parts.clean ? m_parts.clean(text) : text.trimmed();
    if (cleaned.isEmpty()) {
        done(false);
        return;
    }
    const quint64 session = m_session;
    auto insertResult = [this, session, cleaned, done](std::optional<QString> polished) {
        // Polishing takes time, so the session is compared again before anything is inserted.
        // Without a polished text the cleaned one is used.
        if (session != m_session) {
            done(false);
            return;
        }
        done(insert(polished.value_or(cleaned)));
    };
    if (m_preferences.dictationPolish())
        polish(cleaned, insertResult);
    else
        insertResult(std::nullopt);
}

// A missing provider, a failure, an empty answer or the time limit all give no result, so the
// dictated words are inserted unpolished instead of being lost.
void DictationController::polish(const QString& cleaned, std::function<void(std::optional<QString>)> done)
{
    if (m_preferences.configuredProviders().isEmpty()) {
        done(std::nullopt);
        return;
    }
    m_parts.pill.show(Pill::State::polishing, std::nullopt);
    const AIProvider provider = m_preferences.selectedProvider();
    // Shared by the callbacks because the limit can pass before there is a stream; `polishing` is
    // empty until the key has arrived.
    auto settled = std::make_shared<bool>(false);
    auto polishing = std::make_shared<QPointer<AIStream>>();
    // The answer or the time limit, whichever comes first; the other is let go.
    auto settle = [settled, polishing, done](std::optional<QString> result) {
        if (*settled)
            return;
        *settled = true;
        if (AIStream* stream = *polishing) {
            stream->cancel();
            stream->deleteLater();
        }
        done(result);
    };
    // The limit counts from here, so a keyring that is slow to answer is part of it.
    m_parts.clock.schedule(polishLimit, this, [settle] { settle(std::nullopt); });
    const auto withKey = [this, provider, cleaned, settled, polishing, settle](std::optional<QString> key) {
        // The key came after the limit: the unpolished text has already been handed on, so no
        // request is made.
        if (*settled)
            return;
        const AIClient client(provider, key, m_parts.session ? m_parts.session : AIClient::sharedSession());
        AIStream* stream = client.stream(m_preferences.model(provider), m_parts.polishPrompt,
                                         { AIMessage { AIMessage::Role::user, cleaned, {} } }, this);
        m_polish = stream;
        *polishing = stream;
        // Chunks are only collected here; the answer counts once the stream has finished, so a
        // part cut off by the limit is not inserted.
        auto answer = std::make_shared<QString>();
        connect(stream, &AIStream::chunk, stream, [answer](const QString& chunk) { *answer += chunk; });
        connect(stream, &AIStream::finished, stream, [answer, settle] {
            const QString trimmed = answer->trimmed();
            settle(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
        });
        connect(stream, &AIStream::failed, stream, [settle] { settle(std::nullopt); });
    };
    if (m_parts.keyLookup)
        withKey(m_parts.keyLookup(provider.keychainAccount()));
    else
        Keychain::read(provider.keychainAccount(), this, withKey);
}

// Returns true only when a notice is on the pill. The text enters the history first, so it can be
// found there however the paste goes.
bool DictationController::insert(const QString& text)
{
    (void)m_clipboard.add(ClipboardItem::Kind::text, text, std::nullopt, historySource, std::nullopt,
                          m_parts.clock.now());
    // The window the user dictated into is gone: the text waits in the history instead of
    // landing in whatever is in front now.
    if (m_targetApp && !m_parts.desk.isRunning(*m_targetApp)) {
        m_parts.pill.flash(QStringLiteral("The window is gone; the text is in the clipboard history"));
        return true;
    }
    // The user's clipboard is saved first; another program's is read without waiting on it.
    m_parts.desk.snapshot(this, [this, text, target = m_targetApp](ClipboardSnapshot saved) {
        // What could not be saved could not be put back, so the clipboard is left alone.
        if (saved.failed()) {
            typeInstead(text, target);
            return;
        }
        m_parts.desk.writeText(text);
        QPointer<DictationController> self(this);
        // The target reads the clipboard some time after the paste is sent, so restoring at once
        // could paste the old content. The restore follows a failed paste too.
        m_parts.desk.pasteInto(target, this, [self, saved](bool) {
            if (self)
                self->m_parts.clock.schedule(restoreDelay, self, [self, saved] { self->m_parts.desk.restore(saved); });
        });
    });
    return false;
}

void DictationController::typeInstead(const QString& text, const std::optional<RunningApplication>& target)
{
    // Typing needs no clipboard; text that cannot be typed ends in a notice instead.
    if (m_parts.desk.canType(text)) {
        m_parts.desk.typeInto(target, text, this, [](bool typed) {
            if (!typed)
                qCWarning(lcDictation, "dictation not typed: modifier keys are still held");
        });
        return;
    }
    qCWarning(lcDictation, "dictation not pasted: the clipboard could not be saved");
    // Once the result stage has put the pill away; a dictation begun meanwhile keeps its pill.
    m_parts.clock.schedule(Ms(0), this, [this] {
        if (!m_dictating)
            m_parts.pill.flash(clipboardNotKeptNotice);
    });
}
