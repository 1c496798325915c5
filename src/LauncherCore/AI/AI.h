#pragma once

// The AI feature's records and built-in tables in one include.
#include "LauncherCore/AI/AIAgent.h"
#include "LauncherCore/AI/AICommand.h"
#include "LauncherCore/AI/AIConversation.h"
#include "LauncherCore/AI/AIError.h"
#include "LauncherCore/AI/AIMessage.h"
#include "LauncherCore/AI/AIProvider.h"
