/*
 * Helpers for tests that read an AIStream from a fake server. watch() records the stream's signals
 * in a StreamOutcome, a test waits until over() holds, and settle() then gives a wrong second end
 * time to be counted. fakeProvider() builds the provider that points at the server.
 */
#pragma once

#include "LauncherCore/AI/AIStream.h"
#include "support/FakeAIServer.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

// What one answer stream delivered.
struct StreamOutcome {
    QStringList chunks;
    bool finished = false;
    std::optional<AIClientError> error;
    int ends = 0; // finished() and failed() together; must end up exactly 1

    bool over() const { return ends > 0; }
};

// The lambdas hold the outcome by reference, so it must outlive the stream. The stream is also the
// context object, so the connections end with it.
inline void watch(AIStream* stream, StreamOutcome& outcome)
{
    QObject::connect(stream, &AIStream::chunk, stream, [&outcome](const QString& text) { outcome.chunks << text; });
    QObject::connect(stream, &AIStream::finished, stream, [&outcome] {
        outcome.finished = true;
        ++outcome.ends;
    });
    QObject::connect(stream, &AIStream::failed, stream, [&outcome](const AIClientError& error) {
        outcome.error = error;
        ++outcome.ends;
    });
}

// Spins a little longer so that anything still queued would arrive.
inline void settle(std::chrono::milliseconds time = std::chrono::milliseconds(100))
{
    spinUntil([] { return false; }, time);
}

inline AIProvider fakeProvider(const FakeAIServer& server, AIProvider::Kind kind, const QString& id = "fake",
                               bool needsKey = true)
{
    return AIProvider { id, "Fake Provider", kind, server.url("/v1"), needsKey, "fake-model" };
}
