#pragma once

#include "VantrelLauncher/Settings/SettingsModel.h"

#include <QObject>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickView;

// The settings window: one fixed-size window built on first use. Closing hides it; once it has
// stayed closed a while it is let go with what it held, and the next opening builds it again. The
// model lives on, so the window opens on the same tab with the same state either way.
class SettingsWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize { 780, 580 };

    // `engine` is shared with the other views; the window does not own it.
    SettingsWindow(QQmlEngine* engine, Preferences& preferences, SettingsModel::Services services,
                   std::optional<QString> initialTab, QObject* parent = nullptr);
    ~SettingsWindow() override;

    SettingsModel* model() const { return m_model.get(); }
    // The window, built on the first call.
    QQuickView* window();
    bool isVisible() const;
    // Shows the window in front with the keyboard.
    void show();
    // Whether the window is built (shown, or closed for less than the closed lifetime).
    bool isBuilt() const { return m_window != nullptr; }
    // How long the closed window stays built; FreedMemory::closedViewLifetime unless changed.
    void setClosedLifetime(std::chrono::milliseconds lifetime) { m_release.setInterval(lifetime); }

private:
    void releaseClosedWindow();

    QQmlEngine* m_engine;
    std::unique_ptr<SettingsModel> m_model;
    std::unique_ptr<QQuickView> m_window;
    QTimer m_release;
};
