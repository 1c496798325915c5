#pragma once

#include "support/FakeAIServer.h"
#include "support/TestTls.h"

#include <QMetaObject>
#include <QThread>

#include <functional>

// A loopback AI server that answers from its own thread, so that it does not share the measured
// event loop. With `tls` it serves HTTPS with the test identity and keeps connections open
// between answers, as the services do.
class BenchAIServer {
public:
    explicit BenchAIServer(const std::function<void(FakeAIServer&)>& routes, bool tls = false)
    {
        m_thread.start();
        m_server = new FakeAIServer;
        if (tls) {
            m_server->useTls(testTlsIdentity().certificate, testTlsIdentity().key);
            m_server->setKeepAlive(true);
        }
        routes(*m_server);
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_server, [this] { m_started = m_server->start(); }, Qt::BlockingQueuedConnection);
    }
    ~BenchAIServer()
    {
        QMetaObject::invokeMethod(m_server, [server = m_server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    BenchAIServer(const BenchAIServer&) = delete;
    BenchAIServer& operator=(const BenchAIServer&) = delete;

    bool started() const { return m_started; }
    QString url() const { return m_server->url(); }
    // What it received; the counts are safe to read from any thread.
    const FakeAIServer& server() const { return *m_server; }

private:
    QThread m_thread;
    FakeAIServer* m_server = nullptr;
    bool m_started = false;
};
