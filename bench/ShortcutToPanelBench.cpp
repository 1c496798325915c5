// From the launcher shortcut's key press (sent with XTest) to the panel mapped and holding the
// keyboard, measured against the real program on the current X display (run it under Xvfb with
// a window manager, as scripts/test-session does). Between presses the benchmark's own window
// is activated again, which sends the panel away, so every press starts from another application.
// Also prints the program's resident memory once the launcher has been opened, split into
// anonymous and file-backed pages, and which renderer drew it: the program's own choice, or the
// one named in the environment (QSG_RHI_BACKEND=opengl measures OpenGL). The program starts as
// after onboarding was finished, the start every later day of use makes.
// Then the memory two big views leave behind: a 100 KB answer asked from the launcher (Tab) and
// streamed from a loopback server, and the settings window opened from the launcher; each is
// closed, and the resident memory 30 s later is printed beside the idle figure. Target: within
// 10 MiB of it.

#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Preferences/Preferences.h"
#include "support/FakeAIServer.h"

#include "BenchAIServer.h"
#include "StreamedAnswer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSettings>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto stepLimit = std::chrono::seconds(5);
// Keycodes of the default XKB keymap of the X server (evdev): Alt_L and space.
constexpr std::uint8_t altKey = 64;
constexpr std::uint8_t spaceKey = 65;
constexpr std::uint8_t tabKey = 23;
constexpr std::uint8_t returnKey = 36;
constexpr qsizetype answerSize = 100 * 1024;
constexpr int answerChunks = 4000;

// The loopback server the program's chat asks; set before the program starts.
QString aiServerURL;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Session {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_window_t own = 0;
    xcb_atom_t activeAtom = 0;
    xcb_atom_t pidAtom = 0;
    QTemporaryDir home;
    QProcess app;
    bool ready = false;
    QString failure;

    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, false, std::strlen(name), name), nullptr), &std::free);
        return r ? r->atom : 0;
    }
    xcb_window_t active()
    {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, false, root, activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
        return r && xcb_get_property_value_length(r.get()) == 4 ? *static_cast<xcb_window_t*>(xcb_get_property_value(r.get())) : 0;
    }
    std::uint32_t pidOf(xcb_window_t window)
    {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, false, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr), &std::free);
        return r && xcb_get_property_value_length(r.get()) == 4 ? *static_cast<std::uint32_t*>(xcb_get_property_value(r.get())) : 0;
    }
    bool viewable(xcb_window_t window)
    {
        Reply<xcb_get_window_attributes_reply_t> r(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    xcb_window_t focus()
    {
        Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
        return r ? r->focus : 0;
    }
    void activate(xcb_window_t window)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = activeAtom;
        event.data.data32[0] = 2;
        xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }
    void pressShortcut()
    {
        for (auto [type, key] : { std::pair { XCB_KEY_PRESS, altKey }, { XCB_KEY_PRESS, spaceKey },
                                  { XCB_KEY_RELEASE, spaceKey }, { XCB_KEY_RELEASE, altKey } })
            xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    void pressKey(std::uint8_t key)
    {
        xcb_test_fake_input(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
    }
    // Types lowercase letters and spaces through the keycodes the server's keymap gives them.
    bool type(const char* text)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> mapping(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr), &std::free);
        if (!mapping)
            return false;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int perKeycode = mapping->keysyms_per_keycode;
        for (const char* ch = text; *ch; ++ch) {
            std::optional<std::uint8_t> key;
            for (int index = 0; index < count && !key; ++index) {
                // Latin-1 keysyms are the characters' own codes.
                if (keysyms[index * perKeycode] == xcb_keysym_t(std::uint8_t(*ch)))
                    key = std::uint8_t(setup->min_keycode + index);
            }
            if (!key)
                return false;
            pressKey(*key);
            QThread::msleep(30);
        }
        return true;
    }
    // From another application, the shortcut brings the panel up; its window, or none.
    std::optional<xcb_window_t> openPanel()
    {
        activate(own);
        if (!waitFor([&] { return active() == own && !panelInFront(); }))
            return std::nullopt;
        QThread::msleep(350);
        pressShortcut();
        if (!waitFor([&] { return panelInFront().has_value(); }))
            return std::nullopt;
        return panelInFront();
    }
    // Asks the window manager to close `window`, as its close button does.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("_NET_CLOSE_WINDOW");
        event.data.data32[1] = 2;
        xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    // The program's panel, when it is the active, mapped window holding the input focus.
    std::optional<xcb_window_t> panelInFront()
    {
        const xcb_window_t window = active();
        if (!window || window == own || pidOf(window) != std::uint32_t(app.processId()))
            return std::nullopt;
        if (!viewable(window) || focus() != window)
            return std::nullopt;
        return window;
    }
    template <typename F>
    bool waitFor(F done)
    {
        const auto deadline = Clock::now() + stepLimit;
        while (Clock::now() < deadline) {
            if (done())
                return true;
            // Property changes of the root wake us early; otherwise poll every 0.2 ms.
            while (auto* event = xcb_poll_for_event(c))
                std::free(event);
            QThread::usleep(200);
        }
        return false;
    }

    bool start()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            failure = QStringLiteral("needs an X display (run under Xvfb with a window manager)");
            return false;
        }
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            failure = QStringLiteral("cannot connect to the X display");
            return false;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        root = screen->root;
        activeAtom = atom("_NET_ACTIVE_WINDOW");
        pidAtom = atom("_NET_WM_PID");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        own = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, own, root, 100, 100, 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        xcb_map_window(c, own);
        xcb_flush(c);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" })
            environment.insert(QString::fromLatin1(name), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QFile::setPermissions(home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(home.path()).mkpath(QStringLiteral("vantrel"));
        QFile settings(home.path() + QStringLiteral("/vantrel/com.vantrel.launcher.conf"));
        if (!settings.open(QIODevice::WriteOnly)
            || settings.write("[General]\nhasOnboarded=true\nonboardingVersion=4\n") < 0) {
            failure = QStringLiteral("cannot write the program's settings");
            return false;
        }
        settings.close();
        if (!aiServerURL.isEmpty()) {
            // The program's own settings code writes the provider, in the form it reads back.
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
            Preferences preferences;
            preferences.setCustomProviders({ AIProvider { QStringLiteral("local"), QStringLiteral("Local Runner"),
                                                          AIProvider::Kind::openAICompatible, aiServerURL + QStringLiteral("/v1"),
                                                          false, QStringLiteral("bench") } });
            preferences.setSelectedProviderID(QStringLiteral("local"));
            QSettings().sync();
        }
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/VantrelLauncher/vantrel");
        app.start(program, { QStringLiteral("--login-item") });
        if (!app.waitForStarted(5000)) {
            failure = QStringLiteral("cannot start ") + program;
            return false;
        }
        // The program is ready once a press brings its panel up.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            activate(own);
            waitFor([&] { return active() == own; });
            pressShortcut();
            if (waitFor([&] { return panelInFront().has_value(); }))
                return ready = true;
        }
        failure = QStringLiteral("the panel never came up");
        return false;
    }

    ~Session()
    {
        app.terminate();
        app.waitForFinished(3000);
        if (c)
            xcb_disconnect(c);
    }
};

Session& session()
{
    static Session s;
    static const bool started = s.start();
    (void)started;
    return s;
}

// One "Name:   123 kB" line of /proc/<pid>/status, in KiB; -1 when missing.
long statusKiB(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// Which renderer the program drew with, read from the libraries it mapped: an OpenGL driver
// (Mesa's, which also maps LLVM) or none.
QString rendererOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int driver = line.indexOf("/dri/");
        if (driver >= 0)
            return QStringLiteral("OpenGL (") + QString::fromUtf8(line.mid(driver + 5)) + QStringLiteral(" mapped)");
    }
    return QStringLiteral("software (no OpenGL driver mapped)");
}

long residentKiB(qint64 pid)
{
    return statusKiB(pid, "VmRSS");
}

void BM_ShortcutToPanelFocused(benchmark::State& state)
{
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError(s.failure.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        // Start from another application with the panel away.
        s.activate(s.own);
        if (!s.waitFor([&] { return s.active() == s.own && !s.panelInFront(); })) {
            state.SkipWithError("the panel did not go away");
            return;
        }
        // The 0.2 s toggle rule and the 0.3 s shortcut rule must not swallow the press.
        QThread::msleep(350);
        const auto pressed = Clock::now();
        s.pressShortcut();
        if (!s.waitFor([&] { return s.panelInFront().has_value(); })) {
            state.SkipWithError("the panel did not come up");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - pressed).count());
    }
    state.counters["resident_MiB"] = double(residentKiB(s.app.processId())) / 1024.0;
}

BENCHMARK(BM_ShortcutToPanelFocused)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(50)
    ->ReportAggregatesOnly(true);

// Waits until resident memory holds still (within 0.5 MiB over a second), at most `limit`.
void settle(qint64 pid, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = Clock::now() + limit;
    long before = residentKiB(pid);
    while (Clock::now() < deadline) {
        QThread::sleep(1);
        const long now = residentKiB(pid);
        if (std::labs(now - before) < 512)
            return;
        before = now;
    }
}

double mib(long kib)
{
    return double(kib) / 1024.0;
}

// Opens a view, lets it settle, closes it and reads the memory 30 s later, beside `idle`.
void reportView(const char* name, long idle, const std::function<std::optional<QString>()>& openAndClose)
{
    const qint64 pid = session().app.processId();
    const long before = residentKiB(pid);
    const std::optional<QString> failure = openAndClose();
    if (failure) {
        std::printf("%s: not measured, %s\n", name, qPrintable(*failure));
        return;
    }
    QThread::sleep(30);
    const long after = residentKiB(pid);
    std::printf("%s, 30 s after it closed: %.1f MiB (anonymous %.1f MiB), %+.1f MiB over idle, %+.1f MiB over the "
                "figure before it opened\n",
                name, mib(after), mib(statusKiB(pid, "RssAnon")), mib(after - idle), mib(after - before));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("com.vantrel.launcher"));
    const BenchAIServer server([](FakeAIServer& routes) {
        routes.on("POST", "/v1/chat/completions",
                  FakeResponse::sse(FakeResponse::openAIEvents(streamedAnswerChunks(answerSize, answerChunks))));
    });
    if (server.started())
        aiServerURL = server.url();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (session().ready) {
        Session& s = session();
        const qint64 pid = s.app.processId();
        // The figures below start from the panel away, as the day's idle program is.
        s.activate(s.own);
        s.waitFor([&] { return s.active() == s.own && !s.panelInFront(); });
        settle(pid);
        const long idle = residentKiB(pid);
        std::printf("Idle resident memory of vantrel after opening the launcher: %.1f MiB "
                    "(anonymous %.1f MiB, file-backed %.1f MiB, shared memory %.1f MiB); renderer: %s\n",
                    mib(idle), mib(statusKiB(pid, "RssAnon")), mib(statusKiB(pid, "RssFile")),
                    mib(statusKiB(pid, "RssShmem")), qPrintable(rendererOf(pid)));
        std::fflush(stdout);

        reportView("The chat with a 100 KB answer", idle, [&]() -> std::optional<QString> {
            if (aiServerURL.isEmpty())
                return QStringLiteral("the loopback server did not start");
            const int asked = server.server().requestCount();
            if (!s.openPanel())
                return QStringLiteral("the panel did not come up");
            if (!s.type("go"))
                return QStringLiteral("the keymap has no keys for the question");
            QThread::msleep(200);
            s.pressKey(tabKey);
            if (!server.server().waitForRequests(asked + 1))
                return QStringLiteral("the question never reached the server");
            settle(pid);
            std::printf("The chat with a 100 KB answer, open: %.1f MiB (anonymous %.1f MiB)\n", mib(residentKiB(pid)),
                        mib(statusKiB(pid, "RssAnon")));
            s.activate(s.own);
            if (!s.waitFor([&] { return s.active() == s.own && !s.panelInFront(); }))
                return QStringLiteral("the panel did not go away");
            return std::nullopt;
        });

        reportView("The settings window", idle, [&]() -> std::optional<QString> {
            const std::optional<xcb_window_t> panel = s.openPanel();
            if (!panel)
                return QStringLiteral("the panel did not come up");
            if (!s.type("vantrel settings"))
                return QStringLiteral("the keymap has no keys for the command");
            QThread::msleep(300);
            s.pressKey(returnKey);
            xcb_window_t window = 0;
            if (!s.waitFor([&] {
                    const xcb_window_t active = s.active();
                    if (active && active != *panel && active != s.own && s.pidOf(active) == std::uint32_t(pid)
                        && s.viewable(active))
                        window = active;
                    return window != 0;
                }))
                return QStringLiteral("the settings window did not come up");
            settle(pid);
            std::printf("The settings window, open: %.1f MiB (anonymous %.1f MiB)\n", mib(residentKiB(pid)),
                        mib(statusKiB(pid, "RssAnon")));
            s.close(window);
            if (!s.waitFor([&] { return !s.viewable(window); }))
                return QStringLiteral("the settings window did not close");
            return std::nullopt;
        });
    }
    benchmark::Shutdown();
    return 0;
}
