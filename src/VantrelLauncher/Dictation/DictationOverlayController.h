#pragma once

#include "VantrelLauncher/Dictation/DictationOverlayModel.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <optional>

class QQmlEngine;
class QQuickView;

// Owns the pill's window: frameless, never focused, transparent for the mouse, above the other
// windows, near the bottom of the screen under the pointer. Built on first use and kept.
class DictationOverlayController : public QObject {
    Q_OBJECT

public:
    static constexpr QSize panelSize { 360, 44 };
    static constexpr int bottomGap = 14;
    static constexpr std::chrono::milliseconds errorDuration { 3500 };

    struct ScreenArea {
        QRect frame;
        QRect visibleFrame; // without docks and panels
    };

    // `engine` is shared with the other views; the controller does not own it.
    DictationOverlayController(QQmlEngine* engine, DictationOverlayModel* model, QObject* parent = nullptr);
    ~DictationOverlayController() override;

    DictationOverlayModel* model() const { return m_model; }
    QQuickView* panel();

    // Sets the state (and the hands-free flag when given) and brings the pill up if it is not
    // up. A pill already up is not moved.
    void show(const DictationOverlayModel::State& state, std::optional<bool> handsFree = std::nullopt);
    // Shows the message as an error that hides itself 3.5 s after the latest flash.
    void flash(const QString& error);
    // Clears the hands-free flag and takes the pill off the screen; the state stays.
    void hide();

    // Top-left corner of the panel: centred in the visible area of the first screen holding
    // `cursor` (else the primary, else the first), 14 above its bottom. None without screens.
    static std::optional<QPoint> placement(const QList<ScreenArea>& screens, std::optional<qsizetype> primary,
                                           QPoint cursor, QSize size = panelSize);

private:
    void updateMask();

    QQmlEngine* m_engine;
    DictationOverlayModel* m_model;
    QQuickView* m_panel = nullptr;
    QTimer m_errorTimer;
};
