#pragma once

#include "LauncherCore/Clipboard/ClipboardReader.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <thread>

// How long reading another program's selection may wait.
struct X11SelectionLimits {
    // One step of a transfer: the owner's answer, each INCR chunk.
    static constexpr std::chrono::milliseconds defaultStepTimeout { 2000 };
    // All reads of one change of the selection together.
    static constexpr std::chrono::milliseconds defaultTotalTimeout { 15000 };

    std::chrono::milliseconds stepTimeout = defaultStepTimeout;
    std::chrono::milliseconds totalTimeout = defaultTotalTimeout;
};

// Which selection a reader watches, and whether it reads the owner the selection has when the
// reader starts (otherwise only owners that come later).
struct X11SelectionSource {
    QByteArray selection = QByteArrayLiteral("CLIPBOARD");
    bool readCurrentOwner = false;
};

// Reads the CLIPBOARD (or another) selection of other programs on an X connection and a thread
// of its own, so an owner that is slow or never answers cannot hold up the GUI thread.
//
// Every change of the selection's owner (XFixes) starts a new generation whose targets are read
// at once; content is read only when asked for, one target at a time. Each read is bounded: in
// bytes by the asker's cap (checked against the size an INCR transfer announces and against the
// running total), in time by a limit per step of the transfer and by a total wait per generation.
// A read that runs out of time, is refused, or whose owner goes away mid-transfer is
// `unavailable`, never empty. Once a step has timed out, the rest of that generation is
// `unavailable` without asking the owner again.
class X11SelectionReader {
public:
    using Limits = X11SelectionLimits;
    // The list of targets is a few atoms; no program offers thousands.
    static constexpr qsizetype maximumTargetsBytes = 64 * 1024;

    // The targets of one generation, by atom name, in the order the owner offers them. An empty
    // list when the selection has no owner.
    struct Targets {
        std::uint64_t generation = 0;
        std::expected<QList<QByteArray>, ClipboardReadError> names;
    };

    struct Content {
        std::uint64_t generation = 0;
        QByteArray target;
        qsizetype maxBytes = 0;
        std::expected<QByteArray, ClipboardReadError> bytes;
    };

    // Both run on the reader's thread (or, for a request made after the connection broke, on the
    // requesting thread); they must hand the result over and return.
    struct Callbacks {
        std::function<void(Targets)> targetsRead;
        std::function<void(Content)> contentRead;
        // Answers `sync`.
        std::function<void(std::uint64_t token)> synced;
    };

    // Connects to the display named by DISPLAY. Not running when there is no X server or it
    // lacks XFixes.
    explicit X11SelectionReader(Callbacks callbacks, Limits limits = {}, X11SelectionSource source = {});
    ~X11SelectionReader();

    X11SelectionReader(const X11SelectionReader&) = delete;
    X11SelectionReader& operator=(const X11SelectionReader&) = delete;

    bool isRunning() const;

    // Asks for `target` of `generation`, at most `maxBytes`. Every request is answered exactly
    // once through `contentRead`; a generation that is no longer current is answered `unavailable`.
    void read(std::uint64_t generation, const QByteArray& target, qsizetype maxBytes);
    // Catches up with the selection as the server has it now: every owner change made before
    // this call is read (its targets reported) before `synced` reports `token`. Answered exactly
    // once, like `read`.
    void sync(std::uint64_t token);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
    std::thread m_thread;
};
