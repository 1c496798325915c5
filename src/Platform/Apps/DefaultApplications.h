#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Which desktop entries the desktop has chosen or offers for a type of content (the XDG MIME
// applications lists and the desktop database), so that a file nothing can open is refused
// before the launcher hides instead of vanishing without a word.
namespace DefaultApplications {

// Whether some installed desktop entry is set or listed for the MIME type or one of its parents.
bool hasHandler(const QString& mimeType);
// For a local file or folder without any handler: what the user is told. Nothing when it has
// one, or for an address that is not a local file (web browsers are found in other ways).
std::optional<QString> missingHandler(const QUrl& url);

} // namespace DefaultApplications
