/*
 * Implements the panel model directly on a QObject, so one object serves both the controller,
 * through the virtual calls, and the QML view, through properties and signals. The controller sets
 * mode, query and previous application; the view reads them back or calls close. QObject has to
 * stay the first base, as moc requires.
 */
#pragma once

#include "VantrelLauncher/Launcher/LauncherPanelModel.h"

#include <QObject>

// Stands in for the launcher's model until the real one arrives: a search field that keeps
// its text, takes focus on request and closes the panel on Escape.
class PlaceholderLauncherModel : public QObject, public LauncherPanelModel {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int fieldToken READ fieldToken NOTIFY fieldTokenChanged)
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)

public:
    using QObject::QObject;

    QObject* viewModel() override { return this; }
    QUrl viewUrl() const override { return QUrl(QStringLiteral("qrc:/Vantrel/qml/LauncherPlaceholderView.qml")); }

    LauncherMode mode() const override { return m_mode; }
    void prepareForShow(const LauncherMode& mode) override;
    std::optional<RunningApplication> previousApp() const override { return m_previousApp; }
    // Stored without a signal, since no property exposes it to the view.
    void setPreviousApp(const std::optional<RunningApplication>& app) override { m_previousApp = app; }
    void setQuery(const QString& query) override;
    void focusField() override;
    // Replaces any earlier function; an empty one makes close do nothing.
    void setClose(std::function<void()> close) override { m_close = std::move(close); }

    QString query() const override { return m_query; }
    int fieldToken() const { return m_fieldToken; }
    // Derived from the mode on each read, so modeChanged is its notification too.
    QString modeName() const { return toString(m_mode.kind()); }
    Q_INVOKABLE void close();

signals:
    void queryChanged();
    void fieldTokenChanged();
    void modeChanged();

private:
    LauncherMode m_mode;
    QString m_query;
    int m_fieldToken = 0;
    std::optional<RunningApplication> m_previousApp;
    std::function<void()> m_close;
};
