#pragma once

#include "LauncherCore/Preferences/Shortcut.h"
#include "VantrelLauncher/Onboarding/LaserHeaderModel.h"
#include "VantrelLauncher/Onboarding/OnboardingPermissionRows.h"
#include "VantrelLauncher/Settings/KeySetupModel.h"
#include "VantrelLauncher/Settings/ShortcutRecorderModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PlatformInterface;
class Preferences;

// The first-run walk through five pages: the launcher shortcut, what this desktop lets Vantrel do,
// dictation, connecting an AI provider, and done. It re-reads every state when shown and once a
// second while shown; a hidden window reads nothing. Finishing is handed to the application.
class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the onboarding window.")
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY pageChanged)
    Q_PROPERTY(bool wideHeader READ wideHeader NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY pageChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY pageChanged)
    Q_PROPERTY(QStringList keycaps READ keycaps NOTIFY shortcutChanged)
    Q_PROPERTY(QString welcomeText READ welcomeText NOTIFY shortcutChanged)
    Q_PROPERTY(QString doneText READ doneText NOTIFY shortcutChanged)
    Q_PROPERTY(QString shortcutProblem READ shortcutProblem NOTIFY shortcutChanged)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY pageChanged)
    Q_PROPERTY(QString dictationTitle READ dictationTitle NOTIFY triggerChanged)
    Q_PROPERTY(QStringList triggerLabels READ triggerLabels CONSTANT)
    Q_PROPERTY(int triggerIndex READ triggerIndex WRITE setTriggerIndex NOTIFY triggerChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY statesChanged)
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY statesChanged)
    Q_PROPERTY(QString microphoneDetail READ microphoneDetail NOTIFY statesChanged)
    Q_PROPERTY(bool aiConnected READ aiConnected NOTIFY statesChanged)
    Q_PROPERTY(QString connectedTitle READ connectedTitle NOTIFY statesChanged)
    Q_PROPERTY(QString connectedDetail READ connectedDetail NOTIFY statesChanged)
    Q_PROPERTY(OnboardingPermissionRows* permissionRows READ permissionRows CONSTANT)
    Q_PROPERTY(ShortcutRecorderModel* launcherRecorder READ launcherRecorder CONSTANT)
    Q_PROPERTY(KeySetupModel* keySetup READ keySetup CONSTANT)
    Q_PROPERTY(LaserHeaderModel* header READ header CONSTANT)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    enum class Page { welcome, permissions, dictation, ai, done };
    Q_ENUM(Page)

    static constexpr std::chrono::milliseconds refreshInterval { 1000 };
    // The version of these pages; a user who finished an older onboarding sees it again.
    static constexpr int version = 4;

    // What the pages read from the desktop; an empty check finds nothing.
    struct Services {
        std::function<bool()> accessibility;
        // Why accessibility is missing, in words for the row.
        std::function<QString()> accessibilityProblem;
        std::function<bool()> microphone;
        std::function<bool()> screen;
        // Whether BlueZ has an adapter. Blocks (bounded): runs off the GUI thread.
        std::function<bool()> bluetooth;
        std::function<bool()> automation;
        // Whether the desktop asks for reduced motion; none when it does not say. Blocks
        // (bounded): runs off the GUI thread.
        std::function<std::optional<bool>()> reducedMotion;
        // Ends onboarding: the application writes the keys, closes the window, opens the launcher.
        std::function<void()> finish;
        ShortcutRecorderModel::Hooks recorder;
        KeySetupModel::Services keySetup;
    };

    // The session's own checks, asked of its backend; the rest are left empty.
    static Services sessionServices(std::shared_ptr<PlatformInterface> platform);

    OnboardingModel(Preferences& preferences, Services services, QObject* parent = nullptr);
    ~OnboardingModel() override;

    Page page() const { return m_page; }
    int pageIndex() const { return int(m_page); }
    // The header is tall and bright on the first and last pages.
    bool wideHeader() const { return m_page == Page::welcome || m_page == Page::done; }
    // Shows a page directly, as a developer render asks.
    void setPage(Page page);
    static int pageCount() { return 5; }
    bool hasBack() const { return m_page != Page::welcome; }
    QString primaryLabel() const;

    // One cap per leading modifier of the launcher shortcut, then one for the rest (also when
    // that is empty), each named the Linux way.
    QStringList keycaps() const;
    static QStringList keycaps(const Shortcut& shortcut);
    // The sentences name the launcher shortcut, or say that it does not work and how to mend it.
    QString welcomeText() const;
    QString doneText() const;
    // Why the launcher shortcut does not work ("Taken by another program"), else empty.
    QString shortcutProblem() const;
    // The eyebrow of a page, counted as the page dots count.
    QString stepLabel() const;
    QString dictationTitle() const;
    static QStringList triggerLabels();
    int triggerIndex() const;
    void setTriggerIndex(int index);

    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool microphoneGranted() const { return m_microphoneGranted; }
    QString microphoneDetail() const;
    bool clipboardAllowed() const { return true; }
    bool automationAllowed() const { return m_automationAllowed; }
    bool screenAllowed() const { return m_screenAllowed; }
    bool bluetoothAllowed() const { return m_bluetoothAllowed; }
    bool aiConnected() const { return m_aiConnected; }
    QString connectedTitle() const;
    QString connectedDetail() const;

    OnboardingPermissionRows* permissionRows() const { return m_rows; }
    ShortcutRecorderModel* launcherRecorder() const { return m_recorder; }
    KeySetupModel* keySetup() const { return m_keySetup; }
    LaserHeaderModel* header() const { return m_header; }

    // One page on (+1) or back (-1); nothing beyond the first or last page.
    Q_INVOKABLE void go(int step);
    // The primary button and Return: one page on, or on the last page finish. Return and
    // Escape belong to the shortcut recorder while it records.
    Q_INVOKABLE void primary();
    // The Back button and Escape.
    Q_INVOKABLE void back();
    // "Allow" on a permission row: checks again and, where the service is still missing, says
    // what to do.
    Q_INVOKABLE void allow(int rowId);
    // "Allow" on the microphone row.
    Q_INVOKABLE void allowMicrophone();
    // Re-reads every state; the page stays.
    Q_INVOKABLE void refresh();

    // The window shows (refresh now, then every second) or hides (no more refreshes).
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool isRefreshing() const { return m_timer.isActive(); }

signals:
    void pageChanged();
    void shortcutChanged();
    void triggerChanged();
    void statesChanged();
    void shownChanged();

private:
    void checkBluetooth(bool askedByUser);
    void applyBluetooth(bool available);
    void updateRows();

    Preferences& m_preferences;
    Services m_services;
    Page m_page = Page::welcome;
    bool m_accessibilityGranted = false;
    bool m_microphoneGranted = false;
    bool m_microphoneAsked = false;
    bool m_automationAllowed = false;
    bool m_screenAllowed = false;
    bool m_bluetoothAllowed = false;
    bool m_bluetoothPending = false;
    bool m_bluetoothAsked = false;
    bool m_aiConnected = false;
    bool m_shown = false;
    OnboardingPermissionRows* m_rows;
    ShortcutRecorderModel* m_recorder;
    KeySetupModel* m_keySetup;
    LaserHeaderModel* m_header;
    QTimer m_timer;
};
