/*
 * Carries events from the scan's worker to its reader: push() and finish() change the queue and
 * the end state under one mutex and wake the waiting reader.
 */
#pragma once

#include "VantrelCore/Storage/ScanStream.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <deque>

// Shared by a scan's worker and its stream.
struct ScanStream::State {
    QMutex mutex;
    QWaitCondition changed;
    std::deque<ScanEvent> events;
    bool finished = false;
    std::optional<VantrelError> error;
    // Atomic because cancel() sets it without taking the mutex.
    std::atomic<bool> cancelled = false;

    void push(ScanEvent event)
    {
        QMutexLocker locker(&mutex);
        events.push_back(std::move(event));
        changed.wakeAll();
    }

    void finish(std::optional<VantrelError> failure)
    {
        QMutexLocker locker(&mutex);
        finished = true;
        error = std::move(failure);
        changed.wakeAll();
    }
};
