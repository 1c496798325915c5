#pragma once

#include "VantrelLauncher/Settings/SettingsModel.h"

#include <QObject>
#include <QSize>

#include <memory>
#include <optional>

class QQmlEngine;
class QQuickView;

// The settings window: one fixed-size window built on first use and kept for the life of the
// program; closing only hides it, so the next opening shows the same tab and state.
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

private:
    QQmlEngine* m_engine;
    std::unique_ptr<SettingsModel> m_model;
    std::unique_ptr<QQuickView> m_window;
};
