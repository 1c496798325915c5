#pragma once

#include "VantrelLauncher/Settings/AISettingsModel.h"
#include "VantrelLauncher/Settings/ClipboardSettingsModel.h"
#include "VantrelLauncher/Settings/DictationSettingsModel.h"
#include "VantrelLauncher/Settings/GeneralSettingsModel.h"
#include "VantrelLauncher/Settings/KeySetupModel.h"
#include "VantrelLauncher/Settings/LabelledRowList.h"
#include "VantrelLauncher/Settings/QuicklinkSettingsModel.h"
#include "VantrelLauncher/Settings/ScriptSettingsModel.h"
#include "VantrelLauncher/Settings/SnippetSettingsModel.h"
#include "VantrelLauncher/Settings/WindowSettingsModel.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class Preferences;

// The settings window's root: the tab table behind the sidebar and the header, the selected tab,
// the form each tab shows, and the ticks a shown tab uses to re-read permission states.
class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(Page page READ page NOTIFY tabChanged)
    Q_PROPERTY(bool hasHeader READ hasHeader NOTIFY tabChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY tabChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY tabChanged)
    Q_PROPERTY(LabelledRowList* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(QColor accent READ accent NOTIFY accentChanged)
    Q_PROPERTY(GeneralSettingsModel* general READ general CONSTANT)
    Q_PROPERTY(AISettingsModel* ai READ ai CONSTANT)
    Q_PROPERTY(DictationSettingsModel* dictation READ dictation CONSTANT)
    Q_PROPERTY(ClipboardSettingsModel* clipboard READ clipboard CONSTANT)
    Q_PROPERTY(SnippetSettingsModel* snippets READ snippets CONSTANT)
    Q_PROPERTY(QuicklinkSettingsModel* quicklinks READ quicklinks CONSTANT)
    Q_PROPERTY(WindowSettingsModel* windows READ windows CONSTANT)
    Q_PROPERTY(ScriptSettingsModel* scripts READ scripts CONSTANT)

public:
    // The form shown in the content area.
    enum class Page { General, AI, Dictation, Clipboard, Snippets, Quicklinks, Windows, Scripts };
    Q_ENUM(Page)

    struct Tab {
        QString id;
        QString title;
        QString symbol;
        QString headline;
        QString subtitle;
        Page page;
    };

    static constexpr std::chrono::milliseconds generalTick { 1000 };
    static constexpr std::chrono::milliseconds dictationTick { 1500 };

    struct Services {
        GeneralSettingsModel::Hooks general;
        AISettingsModel::Services ai;
        DictationSettingsModel::Services dictation;
        ClipboardSettingsModel::Services clipboard;
        ScriptSettingsModel::Services scripts;
        // For the API key field of the AI tab.
        KeySetupModel::Services keySetup;
        // The pages that have a form in this build; the others stay out of the sidebar.
        QList<Page> builtPages { Page::General, Page::AI, Page::Dictation, Page::Clipboard, Page::Snippets, Page::Quicklinks, Page::Windows, Page::Scripts };
    };

    // The eight tabs in sidebar order.
    static const QList<Tab>& tabs();

    // `initialTab` is the developer's choice of the first tab; "general" when none.
    SettingsModel(Preferences& preferences, Services services, std::optional<QString> initialTab, QObject* parent = nullptr);

    QString tab() const { return m_tab; }
    // Unknown ids, and tabs without a form in this build, show the General form.
    Page page() const;
    // A header shows for a tab of the sidebar only.
    bool hasHeader() const { return shownTab().has_value(); }
    QString headline() const;
    QString subtitle() const;
    LabelledRowList* sidebar() { return &m_sidebar; }
    QColor accent() const;

    GeneralSettingsModel* general() const { return m_general; }
    AISettingsModel* ai() const { return m_ai; }
    DictationSettingsModel* dictation() const { return m_dictation; }
    ClipboardSettingsModel* clipboard() const { return m_clipboard; }
    SnippetSettingsModel* snippets() const { return m_snippets; }
    QuicklinkSettingsModel* quicklinks() const { return m_quicklinks; }
    WindowSettingsModel* windows() const { return m_windows; }
    ScriptSettingsModel* scripts() const { return m_scripts; }

    Q_INVOKABLE void select(const QString& id);
    // The window shows or hides; the tabs' ticks run only while it shows.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }

    const QTimer& generalTimer() const { return m_generalTimer; }
    const QTimer& dictationTimer() const { return m_dictationTimer; }

signals:
    void tabChanged();
    void accentChanged();
    // Each tick of the Dictation tab's timer.
    void dictationTicked();

private:
    std::optional<Tab> shownTab() const;
    // A tab's form starts afresh each time it is shown.
    void enterPage();
    void updateTimers();

    Preferences& m_preferences;
    QList<Page> m_builtPages;
    QString m_tab;
    bool m_shown = false;
    LabelledRowList m_sidebar;
    GeneralSettingsModel* m_general;
    AISettingsModel* m_ai;
    DictationSettingsModel* m_dictation;
    ClipboardSettingsModel* m_clipboard;
    SnippetSettingsModel* m_snippets;
    QuicklinkSettingsModel* m_quicklinks;
    WindowSettingsModel* m_windows;
    ScriptSettingsModel* m_scripts;
    QTimer m_generalTimer;
    QTimer m_dictationTimer;
};
