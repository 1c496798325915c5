/*
 * Shows, hides and places the floating note window, and tries to write pending edits before the
 * program ends. toggle() goes through show(), which has panel() build the window the first time,
 * or through hide(). The window's frame goes to QSettings when the window disappears and again at
 * quit, and panel() reads it back when it next builds the window.
 */
#include "VantrelLauncher/Note/NoteController.h"

#include "Platform/Windows/OwnWindows.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QSettings>

NoteController::NoteController(QQmlEngine* engine, NoteModel* model, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_model(model)
{
    // Takes ownership: the model is deleted with the other children in ~QObject, after the
    // destructor's body, so the flush and the panel's deletion there still find it alive.
    m_model->setParent(this);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (!m_model->flush()) {
            // The last chance: the edits go to a file of their own rather than nowhere.
            if (const auto aside = m_model->keepAside())
                qWarning().noquote() << "Vantrel: the note could not be saved; its text is in" << *aside;
            else
                qWarning().noquote() << "Vantrel: the note could not be saved:" << m_model->saveProblem();
        }
        saveFrame();
    });
}

NoteController::~NoteController()
{
    m_model->flush();
    // The view was made without a parent window, so nothing else deletes it.
    delete m_panel;
}

QQuickView* NoteController::panel()
{
    if (m_panel)
        return m_panel;
    m_panel = new QQuickView(m_engine, nullptr);
    m_panel->setFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_panel->setTitle(QStringLiteral("Note"));
    m_panel->setResizeMode(QQuickView::SizeRootObjectToView);
    m_panel->setColor(QColor(0x1c, 0x1d, 0x22));
    // Must come before setSource(), which creates the root object and gives it these properties.
    m_panel->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue<QObject*>(m_model) } });
    m_panel->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/NoteView.qml")));

    const QRect saved = QSettings().value(QLatin1String(frameAutosaveName)).toRect();
    // With no stored frame the rectangle is invalid. One at exactly (0, 0) also counts as unplaced
    // and gets the default size, centred: on a 1920 x 1040 area at the origin, (959, 519) less
    // (180, 210) gives (779, 309).
    if (saved.isValid() && saved.topLeft() != QPoint(0, 0)) {
        m_panel->setGeometry(saved);
    } else {
        m_panel->resize(panelSize);
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            m_panel->setPosition(area.center() - QPoint(panelSize.width() / 2, panelSize.height() / 2));
        }
    }
    // Catches the window's own close button as well as hide().
    connect(m_panel, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            saveFrame();
    });
    return m_panel;
}

bool NoteController::isVisible() const
{
    return m_panel && m_panel->isVisible();
}

void NoteController::toggle()
{
    if (isVisible())
        hide();
    else
        show();
}

void NoteController::show()
{
    QQuickView* view = panel();
    OwnWindows::showOnAllDesktops(view);
    view->show();
    view->raise();
    OwnWindows::activate(view);
}

void NoteController::hide()
{
    if (m_panel && m_panel->isVisible())
        m_panel->hide();
}

void NoteController::saveFrame()
{
    // When no panel was built in this run, the stored frame stays as it was.
    if (m_panel && m_panel->geometry().isValid())
        QSettings().setValue(QLatin1String(frameAutosaveName), m_panel->geometry());
}
