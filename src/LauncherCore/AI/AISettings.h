/*
 * Declares the stored AI settings, each pairing a storage name with a function that supplies its
 * default. Single values and the custom providers are Setting entries, while commands and agents
 * are ListFile entries named after a JSON file. Renaming a string here changes the name its data
 * is looked up by.
 */
#pragma once

#include "LauncherCore/AI/AIAgent.h"
#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/AI/AIProvider.h"
#include "LauncherCore/Storage/Setting.h"

#include <QMap>

// The AI features' settings.
namespace AISettings {
inline const Setting<QString> selectedProviderID { QStringLiteral("selectedProviderID"), always(QStringLiteral("anthropic")) };
inline const Setting<QMap<QString, QString>> modelByProvider { QStringLiteral("modelByProvider"), always(QMap<QString, QString>()) };
inline const Setting<QList<AIProvider>> customProviders { QStringLiteral("customProviders"), always(QList<AIProvider>()) };
// The lambda hands over the call, not its result, so the default id follows AIAgent::general().
inline const Setting<QString> selectedAgentID { QStringLiteral("selectedAgentID"), [] { return AIAgent::general().id; } };
inline const ListFile<AICommand> aiCommands { QStringLiteral("ai-commands.json"), [] { return AICommand::defaults(); } };
inline const ListFile<AIAgent> agents { QStringLiteral("ai-agents.json"), [] { return AIAgent::defaults(); } };
} // namespace AISettings
