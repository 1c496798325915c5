#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>

// Points HOME and the XDG folders at a fresh temporary folder for as long as it lives, so a test
// never reads or writes the real user's files. The settings file cannot move once the process
// has used it, so it lives in the process home and is cleared here instead.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const;   // $XDG_DATA_HOME
    QString configHome() const; // $XDG_CONFIG_HOME
    // The launcher's data folder inside this home.
    QString launcherData() const;

    static void installForProcess();

private:
    QTemporaryDir m_dir;
    QHash<QByteArray, QByteArray> m_saved;
};
