#pragma once

#include <QQuickView>

class QQmlEngine;

// The launcher's floating panel: frameless, above other windows, on every desktop, without a
// taskbar entry, able to take the keyboard. Built once and then only shown and hidden.
class KeyablePanel : public QQuickView {
    Q_OBJECT
public:
    static constexpr QSize contentSize { 700, 460 };
    // The card's corners, as LauncherView.qml draws them.
    static constexpr int cornerRadius = 26;

    explicit KeyablePanel(QQmlEngine* engine);

    // Loads the panel's view with its model as the view's "model" property.
    void setView(const QUrl& url, QObject* model);
    // Maps the panel and gives it the keyboard.
    void present();
};
