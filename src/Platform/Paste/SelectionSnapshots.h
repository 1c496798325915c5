#pragma once

#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/Paste/ClipboardSnapshot.h"

#include <QClipboard>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>


// Copies of the CLIPBOARD or the PRIMARY selection, and their text, for borrowing the clipboard
// (pasting, reading the selection, snippet expansion, dictation, the key field's Paste).
// Another program's selection is read on an X connection and a thread of its own, each item at
// most `itemByteLimit`, so the GUI thread never waits on that program: an owner that does not
// answer within the reader's step time-out gives a failed snapshot and no text. What this
// program owns itself, and everything when there is no X11 reader (another kind of session), is
// read from Qt's own copy.
//
// Every answer comes later on the GUI thread, never inside the call that asked.
class SelectionSnapshots : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype itemByteLimit = 50 * 1024 * 1024;

    // Without a `reader` only Qt's own copy is read; `limits` are the reader's.
    explicit SelectionSnapshots(QClipboard::Mode mode, std::unique_ptr<X11ClipboardReader> reader = {},
                                X11SelectionLimits limits = {}, QObject* parent = nullptr);
    ~SelectionSnapshots() override;

    // One per selection, as the session's backend installed them at start-up; until then ones that
    // read Qt's own copy, made on first use on the GUI thread.
    static SelectionSnapshots& clipboard();
    static SelectionSnapshots& primary();
    static SelectionSnapshots& of(QClipboard::Mode mode);
    static void install(SelectionSnapshots* clipboard, SelectionSnapshots* primary);
    static bool isInstalled();

    // Both answer for the selection as it is when asked, or a later one: every owner change the
    // server made before the call is seen first. `done` runs unless `context` (when given) is
    // gone by then.
    void snapshot(QObject* context, std::function<void(ClipboardSnapshot)> done);
    // The selection's plain text; nothing when it holds none or could not be read.
    void text(QObject* context, std::function<void(std::optional<QString>)> done);

private:
    // Added to the reader's own bound, for a request that is never answered otherwise.
    static constexpr std::chrono::milliseconds requestSlack { 1000 };

    struct Request {
        quint64 id = 0;
        bool wantsText = false;
        // The reader has caught up with the selection as it was when asked.
        bool caughtUp = false;
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void(ClipboardSnapshot)> snapshotDone;
        std::function<void(std::optional<QString>)> textDone;
    };

    bool readsX11() const;
    void ask(Request request);
    bool readsLocally() const;
    void answerLocally(const Request& request) const;
    // Answers what can be answered from what has arrived; true when `request` is answered.
    bool tryAnswer(const Request& request);
    // The reader's copy of the current owner's formats; nothing while reads are on the way.
    std::optional<ClipboardSnapshot> readSnapshot();
    void serve();
    static void answer(const Request& request, ClipboardSnapshot snapshot, std::optional<QString> text);

    QClipboard::Mode m_mode;
    X11SelectionLimits m_limits;
    std::unique_ptr<X11ClipboardReader> m_reader;
    QList<Request> m_waiting;
    quint64 m_lastRequest = 0;
};
