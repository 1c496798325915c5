#pragma once

#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/AI/AIConversation.h"
#include "LauncherCore/Clipboard/ClipboardItem.h"
#include "LauncherCore/Launcher/LauncherActions.h"
#include "LauncherCore/Results/ResultSection.h"
#include "VantrelCore/SystemMetrics/ProcessSample.h"

#include <QList>
#include <QString>

class ClipboardStore;
class FileSearchScheduler;
class LauncherContext;
class RootRows;
class SystemMonitorModel;

// The list modes besides the root search, each filtered by the typed text: the clipboard
// history, the file search, snippets, processes, the AI commands for a selection and the saved
// chats; with their rows and what each row action does.
class ModeLists {
public:
    // `clipboard` may be null: the clipboard mode then lists nothing.
    ModeLists(LauncherContext& context, LauncherActions& actions, const RootRows& rows, FileSearchScheduler& files,
              ClipboardStore* clipboard, SystemMonitorModel& monitor);

    QList<ResultSection> clipboardSections() const;
    QList<ResultSection> filesSections() const;
    QList<ResultSection> snippetSections() const;
    QList<ResultSection> monitorSections() const;
    QList<ResultSection> aiSelectionSections(const QString& selection) const;
    QList<ResultSection> aiHistorySections() const;

    ResultItem clipboardItem(const ClipboardItem& entry) const;
    ResultItem processItem(const ProcessSample& process) const;
    ResultItem aiCommandItem(const AICommand& command, const QString& selection) const;
    ResultItem customInstructionItem(const QString& instruction, const QString& selection) const;
    ResultItem historyItem(const AIConversation& conversation) const;

    // "Selected: " and the selection on one line, cut to 60 characters.
    static QString selectionTitle(const QString& selection);
    // Whether the files mode searches for this query: enough characters once blanks are trimmed.
    static bool isLongEnoughForFiles(const QString& query);

private:
    LauncherContext& m_context;
    LauncherHandle m_launcher;
    const RootRows& m_rows;
    FileSearchScheduler& m_files;
    ClipboardStore* m_clipboard;
    SystemMonitorModel& m_monitor;
};
