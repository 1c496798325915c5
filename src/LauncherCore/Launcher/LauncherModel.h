#pragma once

#include "LauncherCore/AppIndex/InstalledApp.h"
#include "LauncherCore/Launcher/LauncherActions.h"
#include "LauncherCore/Launcher/LauncherContext.h"
#include "LauncherCore/Launcher/LauncherLimits.h"
#include "LauncherCore/Launcher/ResultListModel.h"
#include "LauncherCore/Monitor/SystemMonitorModel.h"
#include "LauncherCore/Results/LauncherMode.h"
#include "LauncherCore/Results/ResultSection.h"
#include "LauncherCore/Results/UsageRanking.h"
#include "LauncherCore/Scripts/ScriptCommand.h"

#include <QDateTime>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class AIChatModel;
class ClipboardStore;
class Confirm;
class CurrencyConverter;
class FileSearchRunner;
class FileSearchScheduler;
class LauncherClock;
class LauncherPlatform;
class ModeLists;
class Preferences;
class AppSource;
class CommandSource;
class ConversionSource;
class RootRows;
class RootSearch;
class ScriptSource;

// The one model of the launcher panel: turns the typed text and the current mode into ranked
// sections of results, keeps a selection the user chose on its row across rebuilds (else the
// first row), runs the rows' actions and applies what they answer (switch mode, close, stay,
// close and paste). Every builder does only in-memory work on the GUI thread; slow answers (the
// application scan, currency rates, the file search, scripts, AI, screen capture) arrive later
// and rebuild.
//
// ---- What the views bind to (QML) ----------------------------------------------------------
// Properties:
//   query            string, read/write    the search field's text; writing another text rebuilds
//   fieldToken       int                   focus counter: on every new value the field takes the
//                                          keyboard and puts the caret at the end
//   mode             string                "root", "clipboard", "files", "snippets", "monitor",
//                                          "aiChat", "aiHistory", "aiSelection", "scriptArgument"
//   modeTitle        string                the search bar's heading ("" in root)
//   placeholder      string                the empty field's prompt for the mode
//   results          ResultListModel       the rows (see ResultListModel for its roles)
//   selectedID       string, read/write    id of the selected row ("" when the list is empty);
//                                          a click writes it
//   selectedRow      int                   the list row of the selected result (-1: none), for
//                                          ListView.currentIndex
//   showingActions   bool, read/write      the actions list of the selected row is open
//   selectedActions  list of maps          the selected row's actions, in order:
//                                          { title, shortcut (as the user reads it, "" for none),
//                                            icon, isDestructive }
//   selectedDetail   map                   the selected row's detail, {} when none:
//                                          { kind: "text"|"image"|"big", value, url, caption }
//   toast, hasToast                        the transient message at the top of the panel
//   toastIsFailure   bool                  it says something did not happen (failure symbol)
//   scriptOutput, hasScriptOutput          text output of the last inline script run
//   isSearchingFiles bool                  a file search is pending or running (small spinner)
//   chat             AIChatModel           the chat shown in the "aiChat" mode
//   monitor          SystemMonitorModel    the monitor header's figures in the "monitor" mode
// Invokables:
//   moveSelection(step)     -1 up, +1 down, clamped, no wrap-around
//   runPrimary()            Return: the selected row's first action
//   runSecondary()          Command-Return: its second action
//   runAction(index)        an action of the selected row (the actions list)
//   runShortcut(chord)      runs the selected row's action whose panel key is this Ctrl or Alt
//                           chord (PanelKeys); false when none is
//   goBack()                Escape: closes the actions list, else leaves the mode, else clears
//                           the text, else hides the panel
//   switchMode(name)        one of the simple modes by name ("root", "clipboard", "files",
//                           "snippets", "monitor", "aiChat", "aiHistory")
//   askAIWithQuery()        Tab in root: sends the typed text to a new chat
//   runScriptArgument()     Return in "scriptArgument": runs the script with the typed text
//   attachScreenToChat()    adds a picture of the previous window to the current chat
//   askAboutScreen()        starts a new chat with that picture
//   showToast(text), showFailure(text)
//   copyText(text)          puts a text on the clipboard (marked as the program's own write)
//   closeAndPaste()         hides the panel and pastes the clipboard into the previous application
//   close(), openSettings(), focusField()
// ---------------------------------------------------------------------------------------------
class LauncherModel : public QObject,
                      public LauncherLimits,
                      public LauncherContext,
                      public LauncherActions {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int fieldToken READ fieldToken NOTIFY fieldTokenChanged)
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
    Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY modeChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY modeChanged)
    Q_PROPERTY(ResultListModel* results READ results CONSTANT)
    Q_PROPERTY(QString selectedID READ selectedIDText WRITE setSelectedIDText NOTIFY selectedIDChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedIDChanged)
    Q_PROPERTY(bool showingActions READ showingActions WRITE setShowingActions NOTIFY showingActionsChanged)
    Q_PROPERTY(QVariantList selectedActions READ selectedActions NOTIFY selectedItemChanged)
    Q_PROPERTY(QVariantMap selectedDetail READ selectedDetail NOTIFY selectedItemChanged)
    Q_PROPERTY(QString toast READ toastText NOTIFY toastChanged)
    Q_PROPERTY(bool hasToast READ hasToast NOTIFY toastChanged)
    Q_PROPERTY(bool toastIsFailure READ toastIsFailure NOTIFY toastChanged)
    Q_PROPERTY(QString scriptOutput READ scriptOutputText NOTIFY scriptOutputChanged)
    Q_PROPERTY(bool hasScriptOutput READ hasScriptOutput NOTIFY scriptOutputChanged)
    Q_PROPERTY(bool isSearchingFiles READ isSearchingFiles NOTIFY isSearchingFilesChanged)
    Q_PROPERTY(AIChatModel* chat READ chatModel CONSTANT)
    Q_PROPERTY(SystemMonitorModel* monitor READ monitorModel CONSTANT)

public:
    using TerminateProcess = std::function<std::expected<void, VantrelError>(const ProcessSample&)>;

    // What the model runs on besides the settings and the clipboard history. `platform` and
    // `confirm` are required and must outlive the model; everything else has a default.
    struct Services {
        LauncherPlatform* platform = nullptr;
        Confirm* confirm = nullptr;
        LauncherClock* clock = nullptr;        // the system clock when null
        CurrencyConverter* currency = nullptr; // the shared converter when null
        // The installed applications; run off the GUI thread. AppIndex over its roots when empty.
        std::function<QList<InstalledApp>()> scanApplications;
        // The file search the model owns; a walk of the home folder when null.
        std::unique_ptr<FileSearchRunner> fileSearch;
        // Where the monitor samples from; the running system when absent.
        std::optional<SystemMonitorModel::Options> monitor;
        // Ends a process of the monitor list; the guarded ProcessControl when empty.
        TerminateProcess terminateProcess;
        // The folder of saved chats; the data folder's "Chats" when empty.
        QString chatHistoryFolder;
    };

    // The command catalogue's rows, built afresh on every call, in catalogue order.
    using CommandItems = std::function<QList<ResultItem>()>;
    // The volume answer for the trimmed text ("vol 40"), or nothing.
    using VolumeItem = std::function<std::optional<ResultItem>(const QString& trimmedQuery)>;
    // Reads the device state off the GUI thread and calls `done` on the GUI thread.
    using DeviceStateReader = std::function<void(std::function<void()> done)>;

    // `clipboard` may be null when the history could not be opened: its mode then lists nothing.
    LauncherModel(Preferences& preferences, ClipboardStore* clipboard, Services services, QObject* parent = nullptr);
    ~LauncherModel() override;

    // ---- state ----
    const QString& query() const override { return m_query; }
    void setQuery(const QString& query);
    int fieldToken() const { return m_fieldToken; }
    const LauncherMode& mode() const { return m_mode; }
    const QList<ResultSection>& sections() const { return m_sections; }
    const std::optional<QString>& selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QString>& id);
    bool showingActions() const { return m_showingActions; }
    void setShowingActions(bool showing);
    const std::optional<QString>& toast() const { return m_toast; }
    // Kept while no toast shows, so a fading toast keeps its symbol.
    bool toastIsFailure() const { return m_toastIsFailure; }
    const std::optional<QString>& scriptOutput() const { return m_scriptOutput; }
    bool isSearchingFiles() const;
    // Whether the query is long enough for the files mode to search.
    bool isQueryLongEnoughForFiles() const;

    // The rows of all sections in order.
    QList<ResultItem> allItems() const;
    // The row with selectedID, else the first row; nothing for an empty list.
    std::optional<ResultItem> selectedItem() const;

    Preferences& preferences() const override { return m_preferences; }
    ClipboardStore* clipboard() const { return m_clipboard; }
    AIChatModel& chat() const override { return *m_chat; }
    SystemMonitorModel& monitor() const { return *m_monitor; }
    UsageRanking& usage() override { return m_usage; }
    LauncherPlatform& platform() const override { return *m_platform; }
    Confirm& confirmation() const override { return *m_confirm; }
    LauncherClock& clock() const override { return *m_clock; }
    ResultListModel* results() const { return m_results; }
    const QList<InstalledApp>& apps() const { return m_apps; }
    const QList<ScriptCommand>& scripts() const { return m_scripts; }
    const QList<QUrl>& fileResults() const;

    // The application the panel was opened over (opaque; see LauncherPlatform).
    const QVariant& previousApp() const override { return m_previousApp; }
    void setPreviousApp(const QVariant& app) { m_previousApp = app; }

    // ---- callbacks the application installs ----
    void setCloseHandler(std::function<void()> close) { m_close = std::move(close); }
    void setOpenSettingsHandler(std::function<void()> open) { m_openSettings = std::move(open); }
    void setToggleNoteHandler(std::function<void()> toggle) { m_toggleNote = std::move(toggle); }
    void setRunCommandOnSelectionHandler(std::function<void(const AICommand&)> run)
    {
        m_runCommandOnSelection = std::move(run);
    }
    void setCommandItems(CommandItems items);
    void setVolumeItem(VolumeItem item);
    // Called synchronously each time the panel opens (the audio device list).
    void setPrepareHook(std::function<void()> hook) { m_prepareHook = std::move(hook); }
    void setDeviceStateReader(DeviceStateReader reader) { m_deviceStateReader = std::move(reader); }

    // ---- operations ----
    LauncherHandle handle() override;
    // Rebuilds the sections for the current mode; a selection the user chose stays on its row,
    // else the first row is selected.
    void refresh() override;
    Q_INVOKABLE void moveSelection(int step);
    Q_INVOKABLE void runPrimary();
    Q_INVOKABLE void runSecondary();
    Q_INVOKABLE void runAction(int index);
    bool runShortcut(QKeyCombination chord);
    void run(const ItemAction& action, const ResultItem& item);
    void apply(const ActionOutcome& outcome);

    void setMode(const LauncherMode& mode);
    Q_INVOKABLE bool switchMode(const QString& name);
    Q_INVOKABLE void goBack();
    // Called by the panel each time it is about to show, after it set previousApp.
    void prepareForShow(const LauncherMode& mode);
    Q_INVOKABLE void showToast(const QString& text) override;
    Q_INVOKABLE void showFailure(const QString& text) override;
    // Reads the device state in the background and rebuilds when it arrives.
    void refreshDeviceState() override;
    Q_INVOKABLE void focusField();
    Q_INVOKABLE void close() override;
    Q_INVOKABLE void openSettings() override;
    void toggleNote() override;
    void runCommandOnSelection(const AICommand& command) override;

    // Clipboard writes, each marked as the program's own.
    Q_INVOKABLE void copyText(const QString& text) override;
    // Puts a clipboard history row back on the clipboard.
    void write(const ClipboardItem& item) override;
    Q_INVOKABLE void closeAndPaste();
    void pasteIntoPrevious() override;

    // Scripts.
    void runScript(const ScriptCommand& script, const std::optional<QString>& argument) override;
    Q_INVOKABLE void runScriptArgument();

    // AI.
    Q_INVOKABLE void askAIWithQuery();
    // Cancels the answer and starts an empty conversation with these attachments, selection
    // and provider override.
    void startNewChat(const QList<QByteArray>& attachments = {}, const std::optional<QString>& selection = {},
                      const std::optional<QString>& providerID = {},
                      const std::optional<QString>& model = {}) override;
    void replaceSelection(const AICommand& command, const QString& text) override;
    Q_INVOKABLE void askAboutScreen() override;
    Q_INVOKABLE void attachScreenToChat();

    // Ends a process of the monitor list after confirmation.
    std::expected<void, VantrelError> terminate(const ProcessSample& process) override;

    // The row builders, also used by the command catalogue and other lists.
    ResultItem fileItem(const QUrl& file) const;

signals:
    void queryChanged();
    void fieldTokenChanged();
    void modeChanged();
    void sectionsChanged();
    void selectedIDChanged();
    void selectedItemChanged();
    void showingActionsChanged();
    void toastChanged();
    void scriptOutputChanged();
    void isSearchingFilesChanged();

private:
    QString modeName() const;
    QString modeTitle() const;
    QString placeholder() const;
    QString selectedIDText() const { return m_selectedID.value_or(QString()); }
    void setSelectedIDText(const QString& id);
    int selectedRow() const;
    QVariantList selectedActions() const;
    QVariantMap selectedDetail() const;
    QString toastText() const { return m_toast.value_or(QString()); }
    bool hasToast() const { return m_toast.has_value(); }
    QString scriptOutputText() const { return m_scriptOutput.value_or(QString()); }
    bool hasScriptOutput() const { return m_scriptOutput.has_value(); }
    AIChatModel* chatModel() const { return m_chat.get(); }
    SystemMonitorModel* monitorModel() const { return m_monitor.get(); }

    QList<ResultSection> buildSections();
    void setFieldToken(int token);
    void setToast(const std::optional<QString>& toast, bool failure);
    void present(const QString& text, bool failure);
    void setScriptOutput(const std::optional<QString>& output);
    void reloadAppsIfNeeded(bool force);
    void setApps(QList<InstalledApp> apps);

    Preferences& m_preferences;
    ClipboardStore* m_clipboard;
    LauncherPlatform* m_platform;
    Confirm* m_confirm;
    LauncherClock* m_clock;
    std::function<QList<InstalledApp>()> m_scanApplications;
    TerminateProcess m_terminateProcess;

    QString m_query;
    int m_fieldToken = 0;
    LauncherMode m_mode;
    QList<ResultSection> m_sections;
    std::optional<QString> m_selectedID;
    bool m_selectionChosen = false; // the user moved or clicked the selection since the list opened
    bool m_showingActions = false;
    std::optional<QString> m_toast;
    bool m_toastIsFailure = false;
    std::optional<QString> m_scriptOutput;

    UsageRanking m_usage;
    std::unique_ptr<AIChatModel> m_chat;
    std::unique_ptr<SystemMonitorModel> m_monitor;
    FileSearchScheduler* m_files;
    ResultListModel* m_results;
    std::unique_ptr<RootRows> m_rows;
    std::unique_ptr<RootSearch> m_root;
    // The root search's sources that the model feeds; the search owns them.
    AppSource* m_appSource = nullptr;
    CommandSource* m_commandSource = nullptr;
    ConversionSource* m_conversionSource = nullptr;
    ScriptSource* m_scriptSource = nullptr;
    std::unique_ptr<ModeLists> m_lists;

    QList<InstalledApp> m_apps;
    std::optional<QDateTime> m_appsScannedAt;
    QList<ScriptCommand> m_scripts;
    QVariant m_previousApp;

    std::function<void()> m_close;
    std::function<void()> m_openSettings;
    std::function<void()> m_toggleNote;
    std::function<void(const AICommand&)> m_runCommandOnSelection;
    std::function<void()> m_prepareHook;
    DeviceStateReader m_deviceStateReader;
};
