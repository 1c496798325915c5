/*
 * Builds the settings view on demand, and drops it after it has been hidden for the closed
 * lifetime. show calls window, which makes the view and wires its visibility to the model and to
 * m_release; hiding starts that timer, showing stops it, and its timeout runs releaseClosedWindow.
 * The model is owned separately and passed to each new view, so the selected tab outlasts the
 * view.
 */
#include "VantrelLauncher/Settings/SettingsWindow.h"

#include "Platform/Windows/OwnWindows.h"
#include "VantrelLauncher/Views/FixedToolWindow.h"
#include "VantrelLauncher/Views/FreedMemory.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickView>

Q_LOGGING_CATEGORY(lcSettings, "com.vantrel.launcher.settings")

SettingsWindow::SettingsWindow(QQmlEngine* engine, Preferences& preferences, SettingsModel::Services services,
                               std::optional<QString> initialTab, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_model(std::make_unique<SettingsModel>(preferences, std::move(services), std::move(initialTab)))
{
    m_release.setSingleShot(true);
    m_release.setInterval(FreedMemory::closedViewLifetime);
    connect(&m_release, &QTimer::timeout, this, &SettingsWindow::releaseClosedWindow);
}

SettingsWindow::~SettingsWindow()
{
    // Destroyed here, while m_release and m_model still exist: members die in reverse order, so
    // m_release would otherwise go first, and the visibility handler uses it.
    m_window.reset();
}

QQuickView* SettingsWindow::window()
{
    if (m_window)
        return m_window.get();
    m_window = std::make_unique<QQuickView>(m_engine, nullptr);
    // A tool window: like the program's other windows, no taskbar entry.
    setUpFixedToolWindow(*m_window, contentSize, Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // The desktop shows the program's name after every window's own title ("Settings — Vantrel").
    m_window->setTitle(QStringLiteral("Settings"));
    // Set before the source, because setSource creates the root item with these properties.
    m_window->setInitialProperties({ { QStringLiteral("settings"), QVariant::fromValue(m_model.get()) } });
    m_window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/SettingsView.qml")));
    // Errors are logged, and the view is still returned.
    for (const QQmlError& error : m_window->errors())
        qCWarning(lcSettings).noquote() << error.toString();
    connect(m_window.get(), &QWindow::visibleChanged, m_model.get(), &SettingsModel::setShown);
    connect(m_window.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            m_release.stop();
        else
            m_release.start();
    });
    return m_window.get();
}

void SettingsWindow::releaseClosedWindow()
{
    if (!m_window || m_window->isVisible())
        return;
    // Deleted on the event loop: something may still hold the window within the current event.
    m_window.release()->deleteLater();
    FreedMemory::handBack(m_engine);
}

bool SettingsWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

void SettingsWindow::show()
{
    QQuickView* view = window();
    view->show();
    view->raise();
    OwnWindows::activate(view);
}
