#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

// A user's script in the scripts folder: a shell script with its "@vantrel" comment lines and
// the execute bit, as a user leaves one there.
inline bool writeUserScript(const QString& folder, const QString& name, const QByteArray& header, const QByteArray& body)
{
    QDir().mkpath(folder);
    QFile file(folder + u'/' + name);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + header + "\n" + body + "\n");
    file.close();
    return file.setPermissions(file.permissions() | QFileDevice::ExeUser);
}
