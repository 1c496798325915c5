#pragma once

#include "VantrelLauncher/Launcher/LauncherPanelModel.h"

class LauncherModel;

// The launcher model as the panel controller sees it. The model keeps the paste target as an
// opaque value; here it is the running application of the platform layer.
class LauncherPanelAdapter final : public LauncherPanelModel {
public:
    static inline const QUrl viewSource { QStringLiteral("qrc:/Vantrel/qml/LauncherView.qml") };

    // `model` must outlive the adapter.
    explicit LauncherPanelAdapter(LauncherModel& model) : m_model(model) { }

    LauncherModel& launcherModel() const { return m_model; }

    QObject* viewModel() override;
    QUrl viewUrl() const override { return viewSource; }
    LauncherMode mode() const override;
    void prepareForShow(const LauncherMode& mode) override;
    std::optional<RunningApplication> previousApp() const override;
    void setPreviousApp(const std::optional<RunningApplication>& app) override;
    QString query() const override;
    void setQuery(const QString& query) override;
    void focusField() override;
    void setClose(std::function<void()> close) override;

private:
    LauncherModel& m_model;
};
