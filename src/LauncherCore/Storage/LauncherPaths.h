#pragma once

#include <QString>

// Where the launcher keeps its data: "~/.local/share/Vantrel Launcher" and its subfolders.
// Folders are created on every access, so a folder deleted while running comes back.
namespace LauncherPaths {

QString root();
QString clipboardImages();
QString file(const QString& name);

} // namespace LauncherPaths
