/*
 * Ties the snippet switch and the snippet list to their storage names, each with the fallback it
 * starts from.
 */
#pragma once

#include "LauncherCore/Snippets/Snippet.h"
#include "LauncherCore/Storage/Setting.h"

// The snippets' settings.
namespace SnippetSettings {
inline const Setting<bool> expansionEnabled { QStringLiteral("snippetExpansionEnabled"), always(true) };
inline const ListFile<Snippet> snippets { QStringLiteral("snippets.json"), [] { return Snippet::examples(); } };
} // namespace SnippetSettings
