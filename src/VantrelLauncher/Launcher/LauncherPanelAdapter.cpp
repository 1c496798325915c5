/*
 * Forwards the panel controller's calls to the launcher model, converting only the paste target on
 * the way. The adapter stores nothing itself, so reads reflect the model's current values.
 */
#include "VantrelLauncher/Launcher/LauncherPanelAdapter.h"

#include "LauncherCore/Launcher/LauncherModel.h"
#include "Platform/Launcher/DesktopLauncherPlatform.h"

QObject* LauncherPanelAdapter::viewModel()
{
    return &m_model;
}

LauncherMode LauncherPanelAdapter::mode() const
{
    return m_model.mode();
}

void LauncherPanelAdapter::prepareForShow(const LauncherMode& mode)
{
    m_model.prepareForShow(mode);
}

std::optional<RunningApplication> LauncherPanelAdapter::previousApp() const
{
    // Turns the model's opaque value back into a running application, the counterpart of the
    // wrapping in setPreviousApp.
    return DesktopLauncherPlatform::target(m_model.previousApp());
}

void LauncherPanelAdapter::setPreviousApp(const std::optional<RunningApplication>& app)
{
    // No application is stored as an invalid QVariant, which keeps it distinct from a wrapped
    // RunningApplication.
    m_model.setPreviousApp(app ? QVariant::fromValue(*app) : QVariant());
}

QString LauncherPanelAdapter::query() const
{
    return m_model.query();
}

void LauncherPanelAdapter::setQuery(const QString& query)
{
    m_model.setQuery(query);
}

void LauncherPanelAdapter::focusField()
{
    m_model.focusField();
}

void LauncherPanelAdapter::setClose(std::function<void()> close)
{
    m_model.setCloseHandler(std::move(close));
}
