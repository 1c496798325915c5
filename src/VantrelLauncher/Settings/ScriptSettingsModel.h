#pragma once

#include "VantrelLauncher/Settings/LabelledRowList.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <functional>
#include <optional>

class Preferences;

// The Scripts tab: the folder script commands are read from, the commands found there the last
// time it was read, and the sample script. A folder that does not exist, or that nothing could
// show, is said in `folderProblem`; the folder is never made here.
class ScriptSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QString folderProblem READ folderProblem NOTIFY folderProblemChanged)
    Q_PROPERTY(QString commandsHeader READ commandsHeader NOTIFY commandsChanged)
    Q_PROPERTY(LabelledRowList* commands READ commands CONSTANT)
    Q_PROPERTY(QString example READ example CONSTANT)

public:
    struct Services {
        // Shows an existing folder in the file manager; what went wrong when nothing could.
        std::function<std::expected<void, QString>(const QString& path)> openFolder;
        // Asks the user for a folder; none when cancelled.
        std::function<std::optional<QString>()> chooseFolder;
    };

    ScriptSettingsModel(Preferences& preferences, Services services, QObject* parent = nullptr);

    // The folder's path with the home folder written "~".
    QString folder() const;
    QString folderProblem() const { return m_folderProblem; }
    QString commandsHeader() const;
    LabelledRowList* commands() { return &m_commands; }
    QString example() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void openFolder();
    Q_INVOKABLE void choose();

signals:
    void folderChanged();
    void folderProblemChanged();
    void commandsChanged();

private:
    // False, and says so, when the folder does not exist.
    bool checkFolder();
    void setFolderProblem(const QString& problem);

    Preferences& m_preferences;
    QString m_folderProblem;
    Services m_services;
    LabelledRowList m_commands;
};
