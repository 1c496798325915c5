/*
 * Drives a helper window in a child process and wraps the xdotool and xclip calls around it. The
 * child's output arrives through the event loop, where readOutput() turns whole lines into the
 * window id and the latest text. start() and waitForText() spin that loop until those fields hold
 * what they wait for.
 */
#include "support/TestWindowProcess.h"

#include <QCoreApplication>
#include <QTest>

TestWindowProcess::TestWindowProcess(QStringList arguments)
    : m_arguments(std::move(arguments))
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

TestWindowProcess::~TestWindowProcess()
{
    // Wait after the kill so that the child is gone before QProcess is destroyed.
    m_process.kill();
    m_process.waitForFinished(3000);
}

QString TestWindowProcess::program()
{
    // Beside the test binaries; a benchmark in another folder names it.
    const QString named = qEnvironmentVariable("VANTREL_TEST_WINDOW");
    return named.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel_test_window") : named;
}

bool TestWindowProcess::start()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.start(program(), m_arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    // The id stays 0 until the READY line is read, and activate() needs it.
    return QTest::qWaitFor([this] { return m_window != 0; }, 10000) && activate();
}

void TestWindowProcess::readOutput()
{
    m_buffer += m_process.readAllStandardOutput();
    qsizetype end;
    // A read may end in the middle of a line: "READY 42\nTEX" sets the window to 42 and leaves
    // "TEX" in the buffer for the next read.
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (line.startsWith("READY "))
            m_window = line.mid(6).toUInt();
        else if (line.startsWith("TEXT "))
            m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
    }
}

// Only changes are reported, so text given at the child's start does not count, and an empty
// `expected` matches at once before any change.
bool TestWindowProcess::waitForText(const QString& expected, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_text == expected; }, timeoutMs);
}

bool TestWindowProcess::activate()
{
    if (!m_window)
        return false;
    if (!xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(m_window) }))
        return false;
    return QTest::qWaitFor([this] { return activeWindow() == m_window; }, 5000);
}

// -quiet keeps xclip in the foreground, so the returned process is the clipboard's owner;
// destroying it kills xclip and ends the ownership.
std::unique_ptr<QProcess> copyWithAnotherClient(const QString& text)
{
    auto owner = std::make_unique<QProcess>();
    owner->start(QStringLiteral("xclip"), { QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet") });
    if (!owner->waitForStarted())
        return nullptr;
    owner->write(text.toUtf8());
    // xclip reads its input to the end, so the channel must close; QProcess does that once the
    // pending text is written.
    owner->closeWriteChannel();
    return owner;
}

bool xdotool(const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Gives 0 on a timeout or when the output is not a number.
std::uint32_t activeWindow()
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") });
    if (!process.waitForFinished(5000))
        return 0;
    return process.readAllStandardOutput().trimmed().toUInt();
}
