#pragma once

#include "VantrelCore/VantrelError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <optional>

class AIChatModel;
struct AICommand;
class LauncherContext;
class LauncherHandle;
struct ScriptCommand;
struct ClipboardItem;
struct ProcessSample;

// What the actions of the launcher's rows may ask of it. Rows outlive the rebuild that made
// them, so they keep a LauncherHandle rather than a reference.
class LauncherActions {
public:
    // A handle on this launcher for the actions of the rows built now.
    virtual LauncherHandle handle() = 0;

    // Clipboard writes, each marked as the program's own.
    virtual void copyText(const QString& text) = 0;
    // Puts a clipboard history row back on the clipboard.
    virtual void write(const ClipboardItem& item) = 0;
    virtual void showToast(const QString& text) = 0;
    // A toast that says something did not happen: drawn with the failure symbol.
    virtual void showFailure(const QString& text) = 0;
    virtual void runScript(const ScriptCommand& script, const std::optional<QString>& argument) = 0;
    // The chat of the "aiChat" mode, and starting it afresh with attachments, a selection and
    // a provider override.
    virtual AIChatModel& chat() const = 0;
    virtual void startNewChat(const QList<QByteArray>& attachments = {}, const std::optional<QString>& selection = {},
                              const std::optional<QString>& providerID = {},
                              const std::optional<QString>& model = {}) = 0;
    virtual void askAboutScreen() = 0;
    virtual void replaceSelection(const AICommand& command, const QString& text) = 0;
    virtual void runCommandOnSelection(const AICommand& command) = 0;
    // Rebuilds the rows; reads the device state again and rebuilds when it arrives.
    virtual void refresh() = 0;
    virtual void refreshDeviceState() = 0;
    virtual void openSettings() = 0;
    virtual void toggleNote() = 0;
    virtual void close() = 0;
    // Pastes the clipboard into the application the panel was opened over; for a panel that has
    // already closed.
    virtual void pasteIntoPrevious() = 0;
    // Ends a process of the monitor list (the caller has asked for confirmation).
    virtual std::expected<void, VantrelError> terminate(const ProcessSample& process) = 0;

protected:
    ~LauncherActions() = default;
};

// The launcher as the rows' actions keep it: false, and nothing to call, once it is gone.
class LauncherHandle {
public:
    LauncherHandle() = default;
    LauncherHandle(QObject* owner, LauncherContext& context, LauncherActions& actions)
        : m_owner(owner), m_context(&context), m_actions(&actions)
    {
    }

    explicit operator bool() const { return !m_owner.isNull(); }
    LauncherActions* operator->() const { return m_owner ? m_actions : nullptr; }
    // Only while the handle is true.
    LauncherContext& context() const { return *m_context; }

private:
    QPointer<QObject> m_owner;
    LauncherContext* m_context = nullptr;
    LauncherActions* m_actions = nullptr;
};
