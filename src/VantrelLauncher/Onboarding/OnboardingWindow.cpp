#include "VantrelLauncher/Onboarding/OnboardingWindow.h"

#include "Platform/Windows/OwnWindows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

Q_LOGGING_CATEGORY(lcOnboarding, "com.vantrel.launcher.onboarding")

OnboardingWindow::OnboardingWindow(QQmlEngine* engine, Preferences& preferences, OnboardingModel::Services services,
                                   QObject* parent)
    : QObject(parent)
    , m_model(std::make_unique<OnboardingModel>(preferences, std::move(services)))
    , m_window(std::make_unique<QQuickView>(engine, nullptr))
{
    // A tool window like the program's others (no taskbar entry), closable only.
    m_window->setFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_window->setColor(QColor::fromRgbF(0.067f, 0.071f, 0.082f));
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->setMinimumSize(contentSize);
    m_window->setMaximumSize(contentSize);
    m_window->resize(contentSize);
    m_window->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(m_model.get()) } });
    m_window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/OnboardingView.qml")));
    for (const QQmlError& error : m_window->errors())
        qCWarning(lcOnboarding).noquote() << error.toString();
    connect(m_window.get(), &QWindow::visibleChanged, m_model.get(), &OnboardingModel::setShown);

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        m_window->setPosition(area.center() - QPoint(contentSize.width() / 2, contentSize.height() / 2));
    }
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
