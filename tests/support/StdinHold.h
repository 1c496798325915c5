#pragma once

#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

// For a child process that holds something for its parent test: says "ready" on stdout, then runs
// the event loop until the parent closes its stdin.
inline void announceReadyAndHoldUntilStdinCloses()
{
    std::printf("ready\n");
    std::fflush(stdout);
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            loop.quit();
    });
    loop.exec();
}
