#pragma once

#include <QObject>

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit of the event loop, so what quitting
// saves (a pending note edit, window frames) is saved on a logout or `kill` too.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers once for the process; later calls do nothing.
    static void install();

private:
    using QObject::QObject;
};
