#pragma once

#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/AI/AIConversation.h"
#include "LauncherCore/Clipboard/ClipboardItem.h"
#include "LauncherCore/Results/ResultSection.h"
#include "VantrelCore/SystemMetrics/ProcessSample.h"

#include <QList>
#include <QString>

class LauncherModel;
class RootRows;

// The list modes besides the root search, each filtered by the typed text: the clipboard
// history, the file search, snippets, processes, the AI commands for a selection and the saved
// chats; with their rows and what each row action does.
class ModeLists {
public:
    ModeLists(LauncherModel& model, const RootRows& rows) : m_model(model), m_rows(rows) {}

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

private:
    LauncherModel& m_model;
    const RootRows& m_rows;
};
