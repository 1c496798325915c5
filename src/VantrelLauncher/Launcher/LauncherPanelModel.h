#pragma once

#include "LauncherCore/Results/LauncherMode.h"
#include "Platform/Windows/RunningApplication.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// What the panel controller needs of the launcher's model (LauncherPanelAdapter gives it over
// the real one), kept narrow so the controller does not depend on the model's internals.
class LauncherPanelModel {
public:
    virtual ~LauncherPanelModel() = default;

    // The object the panel's view binds to, and the view itself.
    virtual QObject* viewModel() = 0;
    virtual QUrl viewUrl() const = 0;

    virtual LauncherMode mode() const = 0;
    virtual void prepareForShow(const LauncherMode& mode) = 0;
    virtual std::optional<RunningApplication> previousApp() const = 0;
    virtual void setPreviousApp(const std::optional<RunningApplication>& app) = 0;
    virtual QString query() const = 0;
    virtual void setQuery(const QString& query) = 0;
    // Adds one to the focus token: the search field takes the keyboard, caret at the end.
    virtual void focusField() = 0;
    virtual void setClose(std::function<void()> close) = 0;
};
