#include "VantrelLauncher/Launcher/LauncherController.h"

#include "Platform/Windows/WindowTracker.h"
#include "VantrelLauncher/Views/FreedMemory.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>

Q_LOGGING_CATEGORY(lcLauncher, "com.vantrel.launcher.launcher")

LauncherController::LauncherController(QQmlEngine* engine, LauncherPanelModel* model, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_panel(std::make_unique<KeyablePanel>(engine))
    , m_engine(engine)
{
    m_panel->setView(m_model->viewUrl(), m_model->viewModel());
    QPointer<LauncherController> self(this);
    m_model->setClose([self] {
        if (self)
            self->hide(QStringLiteral("closed"));
    });
    // The panel goes once it has been without the keyboard for a moment. The moment matters when
    // the panel was hidden while it had the keyboard and is shown again at once: the window
    // system reports the old loss late, right before the panel gets the keyboard back.
    m_focusLoss.setSingleShot(true);
    m_focusLoss.setInterval(focusLossGrace);
    connect(&m_focusLoss, &QTimer::timeout, this, [this] {
        // A dialog of ours (say, a confirmation) takes the keyboard without closing the panel.
        if (!m_panel->isActive() && m_panel->isVisible() && !QGuiApplication::modalWindow())
            hide(QStringLiteral("lost focus"));
    });
    connect(m_panel.get(), &QWindow::activeChanged, this, [this] {
        if (m_panel->isActive())
            m_focusLoss.stop();
        else if (m_panel->isVisible())
            m_focusLoss.start();
    });
    connect(&WindowTracker::shared(), &WindowTracker::frontmostApplicationChanged, this,
            &LauncherController::onFrontmostChanged);
    m_rest.setSingleShot(true);
    m_rest.setInterval(FreedMemory::closedViewLifetime);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (m_panel->isVisible())
            return;
        setResting(true);
        // Handing back costs the GUI thread tens of milliseconds (collecting, drawing the
        // hidden scene, trimming a heap a long chat grew), so it is paid only after a chat view,
        // the one heavy part of the panel, was built: a search leaves little behind.
        QQuickItem* view = m_panel->rootObject();
        const int chatViewsBuilt = view ? view->property("chatViewsBuilt").toInt() : 0;
        if (chatViewsBuilt == m_chatViewsHandedBack)
            return;
        m_chatViewsHandedBack = chatViewsBuilt;
        FreedMemory::handBack(m_engine, m_panel.get());
        emit memoryHandedBack();
    });
}

LauncherController::~LauncherController() = default;

bool LauncherController::isVisible() const
{
    return m_panel->isVisible();
}

void LauncherController::show(const LauncherMode& mode)
{
    const auto frontmost = WindowTracker::shared().frontmostApplication();
    if (!frontmost)
        m_model->setPreviousApp(std::nullopt);
    else if (!frontmost->isCurrentProcess())
        m_model->setPreviousApp(frontmost);
    m_rest.stop();
    m_model->prepareForShow(mode);
    // After the mode is set: a rested chat is built again only when the panel shows the chat.
    setResting(false);
    position();
    m_panel->present();
    emit shown();
}

void LauncherController::toggle(const LauncherMode& mode)
{
    if (m_sinceToggle.isValid() && std::chrono::milliseconds(m_sinceToggle.elapsed()) <= toggleInterval)
        return;
    m_sinceToggle.start();
    const auto frontmost = WindowTracker::shared().frontmostApplication();
    const QString name = frontmost && !frontmost->name.isEmpty() ? frontmost->name : QStringLiteral("-");
    qCInfo(lcLauncher).noquote() << QStringLiteral("shortcut: visible=%1 key=%2 frontmost=%3")
                                        .arg(int(m_panel->isVisible()))
                                        .arg(int(m_panel->isActive()))
                                        .arg(name);
    if (m_panel->isVisible() && m_model->mode() == mode) {
        m_panel->present();
        m_model->focusField();
        return;
    }
    show(mode);
}

void LauncherController::hide(const QString& reason)
{
    if (!m_panel->isVisible())
        return;
    qCInfo(lcLauncher).noquote() << "hide:" << reason;
    m_focusLoss.stop();
    m_panel->hide();
    if (m_model->mode().kind() != LauncherMode::Kind::aiChat) {
        m_model->setQuery(QString());
        m_model->focusField();
    }
    m_rest.start();
    emit hidden();
}

void LauncherController::setResting(bool resting)
{
    // The view lets its heavy parts go while `resting` is set; the chat itself stays in its model.
    if (QQuickItem* view = m_panel->rootObject())
        view->setProperty("resting", resting);
}

QPoint LauncherController::placement(const QRect& usableArea, QSize panelSize)
{
    const int left = usableArea.x() + usableArea.width() / 2 - panelSize.width() / 2;
    const int top = usableArea.y() + int(usableArea.height() * 0.2);
    return QPoint(left, top);
}

void LauncherController::position()
{
    const QPoint pointer = QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    if (!screen)
        return; // no screen at all: the panel keeps its last place
    m_panel->setPosition(placement(screen->availableGeometry(), m_panel->size()));
}

void LauncherController::onFrontmostChanged()
{
    // While the active window is being handed over there may briefly be none; only a real
    // other application sends the panel away.
    const auto frontmost = WindowTracker::shared().frontmostApplication();
    if (!frontmost || frontmost->isCurrentProcess())
        return;
    hide(QStringLiteral("switched to ")
         + (frontmost->name.isEmpty() ? QStringLiteral("another app") : frontmost->name));
}
