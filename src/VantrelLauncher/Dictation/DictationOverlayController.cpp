/*
 * Shows dictation state in a small QML window that is built once and then only hidden and shown
 * again. Showing updates the shared model first and then, if the window is down, places it on the
 * screen under the pointer. Errors take the same path and also start a timer. The window's mask
 * follows the QML item named "pill", so its shape changes whenever that item moves or resizes.
 */
#include "VantrelLauncher/Dictation/DictationOverlayController.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

DictationOverlayController::DictationOverlayController(QQmlEngine* engine, DictationOverlayModel* model,
                                                       QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_model(model)
{
    m_errorTimer.setSingleShot(true);
    m_errorTimer.setInterval(errorDuration);
    connect(&m_errorTimer, &QTimer::timeout, this, [this] {
        // A dictation begun since the flash has put another state in the model, and its pill must
        // stay up.
        if (m_model->kind() == DictationOverlayModel::Kind::error)
            hide();
    });
}

DictationOverlayController::~DictationOverlayController()
{
    // The view is created without a parent, so it is freed here.
    delete m_panel;
}

QQuickView* DictationOverlayController::panel()
{
    if (m_panel)
        return m_panel;
    m_panel = new QQuickView(m_engine, nullptr);
    // Override-redirect: no frame, no focus, on every workspace, above the managed windows.
    m_panel->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                      | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
    // The alpha channel has to be asked for before the window is first shown, as the format is
    // fixed when the native window is created.
    QSurfaceFormat format = m_panel->format();
    format.setAlphaBufferSize(8);
    m_panel->setFormat(format);
    m_panel->setColor(Qt::transparent);
    m_panel->setResizeMode(QQuickView::SizeRootObjectToView);
    m_panel->resize(panelSize);
    // Given before the source is loaded, so the QML bindings find the model from the start.
    m_panel->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue<QObject*>(m_model) } });
    m_panel->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/DictationPill.qml")));
    // Without a compositor the transparent part of the window would show black: the window is
    // cut to the capsule's shape instead.
    if (QQuickItem* pill = m_panel->rootObject() ? m_panel->rootObject()->findChild<QQuickItem*>(QStringLiteral("pill")) : nullptr) {
        for (auto signal : { &QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged, &QQuickItem::heightChanged })
            connect(pill, signal, this, &DictationOverlayController::updateMask);
    }
    updateMask();
    return m_panel;
}

// Does nothing until the panel and its pill item exist.
void DictationOverlayController::updateMask()
{
    QQuickItem* root = m_panel ? m_panel->rootObject() : nullptr;
    QQuickItem* pill = root ? root->findChild<QQuickItem*>(QStringLiteral("pill")) : nullptr;
    if (!pill)
        return;
    // Scene coordinates are the window's own, which is what the mask expects.
    const QRectF area = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
    QPainterPath capsule;
    // A radius of half the height makes both ends semicircles.
    capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
    m_panel->setMask(QRegion(capsule.toFillPolygon().toPolygon()));
}

void DictationOverlayController::show(const DictationOverlayModel::State& state, std::optional<bool> handsFree)
{
    // The model changes even when the pill is already up; only the placement below is skipped
    // then.
    m_model->setState(state);
    // Without a value the flag keeps its earlier setting.
    if (handsFree)
        m_model->setHandsFree(*handsFree);
    QQuickView* view = panel();
    if (view->isVisible())
        return;
    QList<ScreenArea> areas;
    std::optional<qsizetype> primary;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        // The size before the append is the index this screen is about to get.
        if (screen == QGuiApplication::primaryScreen())
            primary = areas.size();
        areas.append({ screen->geometry(), screen->availableGeometry() });
    }
    const auto origin = placement(areas, primary, QCursor::pos());
    // With no screen the state is kept but no window appears.
    if (!origin)
        return;
    view->setPosition(*origin);
    view->show();
    view->raise();
}

void DictationOverlayController::flash(const QString& error)
{
    show(DictationOverlayModel::State::error(error));
    // A later flash restarts the wait, so an earlier one never hides it early.
    m_errorTimer.start();
}

void DictationOverlayController::hide()
{
    // Cleared so that the next show without a value doesn't come up as hands-free.
    m_model->setHandsFree(false);
    if (m_panel)
        m_panel->hide();
}

std::optional<QPoint> DictationOverlayController::placement(const QList<ScreenArea>& screens,
                                                            std::optional<qsizetype> primary, QPoint cursor, QSize size)
{
    if (screens.isEmpty())
        return std::nullopt;
    const ScreenArea* chosen = nullptr;
    for (const ScreenArea& screen : screens) {
        // The full frame is tested, so a pointer over a dock or panel still picks its screen.
        if (screen.frame.contains(cursor)) {
            chosen = &screen;
            break;
        }
    }
    // An index outside the list counts as no primary, and the first screen is used.
    if (!chosen)
        chosen = primary && *primary >= 0 && *primary < screens.size() ? &screens[*primary] : &screens.front();
    const QRect& visible = chosen->visibleFrame;
    // For a visible area of 1920 by 1040 at 0,0 and the default size, x is 960 - 180 = 780 and y
    // is 1040 - 14 - 44 = 982.
    const int x = visible.x() + visible.width() / 2 - size.width() / 2;
    const int y = visible.y() + visible.height() - bottomGap - size.height();
    return QPoint(x, y);
}
