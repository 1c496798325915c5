#pragma once

#include "VantrelLauncher/Onboarding/OnboardingModel.h"

#include <QObject>
#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickView;

// The onboarding window: a fixed-size window that can be closed but not resized or minimised,
// centred on the screen under the pointer. Each window starts on the first page with fresh
// states; closing it stops every refresh and the header's frames.
class OnboardingWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize contentSize { 580, 660 };

    // `engine` is shared with the other views; the window does not own it.
    OnboardingWindow(QQmlEngine* engine, Preferences& preferences, OnboardingModel::Services services, QObject* parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingModel* model() const { return m_model.get(); }
    QQuickView* window() const { return m_window.get(); }
    bool isVisible() const;
    // Shows the window in front with the keyboard.
    void show();
    void close();

private:
    std::unique_ptr<OnboardingModel> m_model;
    std::unique_ptr<QQuickView> m_window;
};
