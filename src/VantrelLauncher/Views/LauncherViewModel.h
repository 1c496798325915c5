#pragma once

#include "LauncherCore/Launcher/LauncherModel.h"
#include "VantrelLauncher/Views/SearchKey.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AIChatModel;
class Preferences;

Q_MOC_INCLUDE("LauncherCore/AI/AIChatModel.h")
Q_MOC_INCLUDE("LauncherCore/Preferences/Preferences.h")

// What the launcher panel shows around its lists, worked out from the launcher model, its chat
// and the preferences, and the panel's key routing: every key of the search field becomes a
// SearchKey and ends in operations of the model or the chat. The panel's QML binds to this.
class LauncherViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LauncherModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(AIChatModel* chat READ chat NOTIFY modelChanged)
    Q_PROPERTY(Preferences* preferences READ preferences NOTIFY modelChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(Content content READ content NOTIFY changed)
    Q_PROPERTY(bool isRootMode READ isRootMode NOTIFY changed)
    Q_PROPERTY(QString footerLabel READ footerLabel NOTIFY changed)
    Q_PROPERTY(QVariantList footerHints READ footerHints NOTIFY changed)
    Q_PROPERTY(bool isStreaming READ isStreaming NOTIFY changed)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(bool emptySearching READ emptySearching NOTIFY changed)
    Q_PROPERTY(QString scriptPrompt READ scriptPrompt NOTIFY changed)
    Q_PROPERTY(bool popoverVisible READ popoverVisible NOTIFY changed)
    Q_PROPERTY(QString popoverTitle READ popoverTitle NOTIFY changed)
    Q_PROPERTY(QVariantList popoverActions READ popoverActions NOTIFY changed)
    Q_PROPERTY(QString selectedSubtitle READ selectedSubtitle NOTIFY changed)
    Q_PROPERTY(int actionIndex READ actionIndex NOTIFY actionIndexChanged)

public:
    // What fills the panel below the search bar.
    enum class Content {
        List,
        ListWithDetail, // clipboard and snippets rows with a detail
        Monitor,
        Chat,
        ScriptOutput,   // the last inline script's output in the root mode
        ScriptRun,      // a script waits for its argument
        Empty,
    };
    Q_ENUM(Content)

    explicit LauncherViewModel(QObject* parent = nullptr);

    LauncherModel* model() const { return m_model; }
    void setModel(LauncherModel* model);
    AIChatModel* chat() const;
    Preferences* preferences() const;

    QColor accent() const;
    Content content() const;
    bool isRootMode() const;
    QString footerLabel() const;
    // Pairs of label and key as the user reads the key ("Ctrl+K", "↩").
    QVariantList footerHints() const;
    bool isStreaming() const;
    QString emptyIcon() const;
    QString emptyMessage() const;
    bool emptySearching() const;
    QString scriptPrompt() const;
    bool popoverVisible() const;
    QString popoverTitle() const;
    // The selected row's actions: { title, icon, shortcut (as the user reads it), isDestructive }.
    QVariantList popoverActions() const;
    // The selected row's subtitle, for the detail pane's footer.
    QString selectedSubtitle() const;
    int actionIndex() const { return m_actionIndex; }

    // A key pressed in the search field: true when the panel acted on it (the field then does
    // nothing more with it).
    Q_INVOKABLE bool handleKeyPress(int key, int modifiers);
    bool handleKey(const SearchKey& key);
    // Return (or Ctrl+Return with `command`) in the current mode.
    void submit(bool command);
    // Copies the last finished answer and pastes it into the application the user came from.
    void replaceOrPasteAnswer();
    // A click on a row of the actions popover.
    Q_INVOKABLE void runPopoverAction(int index);
    // The chat view's history button.
    Q_INVOKABLE void showChatHistory();

signals:
    void modelChanged();
    void changed();
    void actionIndexChanged();

private:
    void setActionIndex(int index);
    int actionCount() const;
    bool handleChatChord(QKeyCombination chord);
    void copyLastAnswer();

    QPointer<LauncherModel> m_model;
    int m_actionIndex = 0;
    QList<QMetaObject::Connection> m_connections;
    bool m_hadAnswer = false; // the chat had an answer when this view last heard of its turns
};
