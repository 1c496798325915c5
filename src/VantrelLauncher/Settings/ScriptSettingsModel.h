#pragma once

#include "VantrelLauncher/Settings/LabelledRowList.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Preferences;

// The Scripts tab: the folder script commands are read from, the commands found there the last
// time it was read, and the sample script.
class ScriptSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings window.")
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QString commandsHeader READ commandsHeader NOTIFY commandsChanged)
    Q_PROPERTY(LabelledRowList* commands READ commands CONSTANT)
    Q_PROPERTY(QString example READ example CONSTANT)

public:
    struct Services {
        // Shows a folder in the file manager; nothing happens when it does not exist.
        std::function<void(const QString& path)> openFolder;
        // Asks the user for a folder; none when cancelled.
        std::function<std::optional<QString>()> chooseFolder;
    };

    ScriptSettingsModel(Preferences& preferences, Services services, QObject* parent = nullptr);

    // The folder's path with the home folder written "~".
    QString folder() const;
    QString commandsHeader() const;
    LabelledRowList* commands() { return &m_commands; }
    QString example() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void openFolder();
    Q_INVOKABLE void choose();

signals:
    void folderChanged();
    void commandsChanged();

private:
    Preferences& m_preferences;
    Services m_services;
    LabelledRowList m_commands;
};
