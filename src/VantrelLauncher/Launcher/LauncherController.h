#pragma once

#include "LauncherCore/Results/LauncherMode.h"
#include "VantrelLauncher/Launcher/KeyablePanel.h"
#include "VantrelLauncher/Launcher/LauncherPanelModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <chrono>
#include <memory>

class QQmlEngine;

// Owns the launcher panel: shows it on the screen under the pointer in a requested mode,
// remembers the application the user came from (the paste target), and hides it when it loses
// the keyboard or another application comes to front. Once the panel has stayed hidden a while,
// the views that hold much (a chat's answers) are let go until it shows again.
class LauncherController : public QObject {
    Q_OBJECT
public:
    // A second toggle this soon after the last one is ignored.
    static constexpr std::chrono::milliseconds toggleInterval { 200 };
    // How long the panel may be without the keyboard before it counts as having lost it.
    static constexpr std::chrono::milliseconds focusLossGrace { 200 };

    LauncherController(QQmlEngine* engine, LauncherPanelModel* model, QObject* parent = nullptr);
    ~LauncherController() override;

    LauncherPanelModel* model() const { return m_model; }
    KeyablePanel* panel() const { return m_panel.get(); }
    bool isVisible() const;

    void show(const LauncherMode& mode);
    // The shortcut's path: ignores calls within `toggleInterval`, refocuses the field when the
    // mode already shows, else shows the mode. It never hides the panel.
    void toggle(const LauncherMode& mode);
    void hide(const QString& reason);

    // Where the panel's top-left corner goes inside a screen's usable area: centred
    // horizontally, its top 20% of the area's height below the area's top.
    static QPoint placement(const QRect& usableArea, QSize panelSize);

    // How long the hidden panel keeps its heavy views; FreedMemory::closedViewLifetime unless changed.
    void setHiddenLifetime(std::chrono::milliseconds lifetime) { m_rest.setInterval(lifetime); }

signals:
    void shown();
    void hidden();
    // The hidden panel let a chat view go and is handing the memory back.
    void memoryHandedBack();

private:
    void position();
    void onFrontmostChanged();
    void setResting(bool resting);

    LauncherPanelModel* m_model;
    std::unique_ptr<KeyablePanel> m_panel;
    QElapsedTimer m_sinceToggle; // invalid until the first accepted toggle
    QTimer m_focusLoss;
    QTimer m_rest;
    QQmlEngine* m_engine;
    int m_chatViewsHandedBack = 0; // the view's chatViewsBuilt at the last hand-back
};
