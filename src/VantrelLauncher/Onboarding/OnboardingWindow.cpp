/*
 * Builds the onboarding's QML view around a model it owns, and shows, raises and closes that view.
 * Each change of the window's visibility is passed to the model's setShown, so refreshing starts
 * and stops with the window however it is closed.
 */
#include "VantrelLauncher/Onboarding/OnboardingWindow.h"

#include "Platform/Windows/OwnWindows.h"
#include "VantrelLauncher/Views/FixedToolWindow.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickView>

Q_LOGGING_CATEGORY(lcOnboarding, "com.vantrel.launcher.onboarding")

OnboardingWindow::OnboardingWindow(QQmlEngine* engine, Preferences& preferences, OnboardingModel::Services services,
                                   QObject* parent)
    : QObject(parent)
    , m_model(std::make_unique<OnboardingModel>(preferences, std::move(services)))
    , m_window(std::make_unique<QQuickView>(engine, nullptr))
{
    // A tool window like the program's others (no taskbar entry), closable only.
    setUpFixedToolWindow(*m_window, contentSize, Qt::WindowCloseButtonHint);
    // Has to come before setSource, which creates the root object and hands it these properties.
    m_window->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(m_model.get()) } });
    m_window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/OnboardingView.qml")));
    // Load errors are only logged: construction goes on, and the window object exists without its
    // content.
    for (const QQmlError& error : m_window->errors())
        qCWarning(lcOnboarding).noquote() << error.toString();
    connect(m_window.get(), &QWindow::visibleChanged, m_model.get(), &OnboardingModel::setShown);
}

OnboardingWindow::~OnboardingWindow()
{
    // The view goes before the model it binds to.
    m_window.reset();
}

bool OnboardingWindow::isVisible() const
{
    return m_window->isVisible();
}

void OnboardingWindow::show()
{
    m_window->show();
    m_window->raise();
    OwnWindows::activate(m_window.get());
}

void OnboardingWindow::close()
{
    m_window->close();
}
