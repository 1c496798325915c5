/*
 * Registers six core classes as QML types by way of empty structs that carry only registration
 * macros. QML_FOREIGN names the real class, so it can be registered without QML macros in its own
 * header. QML may then use the names for typed properties, while creating one there fails with the
 * text given to QML_UNCREATABLE.
 */
#pragma once

#include "LauncherCore/AI/AIChatModel.h"
#include "LauncherCore/Launcher/LauncherModel.h"
#include "LauncherCore/Launcher/ResultListModel.h"
#include "LauncherCore/Monitor/ProcessListModel.h"
#include "LauncherCore/Monitor/SystemMonitorModel.h"
#include "LauncherCore/Preferences/Preferences.h"

#include <QtQml/qqmlregistration.h>

// The core's models under their own names in QML, so views type the objects they are given.
// The program makes them; a view never does.

struct LauncherModelForeign {
    // Q_GADGET gives the struct the static meta-object that the macros below write into.
    Q_GADGET
    QML_FOREIGN(LauncherModel)
    QML_NAMED_ELEMENT(LauncherModel)
    QML_UNCREATABLE("Made by the launcher controller.")
};

struct ResultListModelForeign {
    Q_GADGET
    QML_FOREIGN(ResultListModel)
    QML_NAMED_ELEMENT(ResultListModel)
    QML_UNCREATABLE("Made by the launcher model.")
};

struct AIChatModelForeign {
    Q_GADGET
    QML_FOREIGN(AIChatModel)
    QML_NAMED_ELEMENT(AIChatModel)
    QML_UNCREATABLE("Made by the launcher model.")
};

struct SystemMonitorModelForeign {
    Q_GADGET
    QML_FOREIGN(SystemMonitorModel)
    QML_NAMED_ELEMENT(SystemMonitorModel)
    QML_UNCREATABLE("Made by the launcher model.")
};

struct ProcessListModelForeign {
    Q_GADGET
    QML_FOREIGN(ProcessListModel)
    QML_NAMED_ELEMENT(ProcessListModel)
    QML_UNCREATABLE("Made by the system monitor model.")
};

// Registered as a plain type, not a QML singleton: the name alone gives a view no object.
struct PreferencesForeign {
    Q_GADGET
    QML_FOREIGN(Preferences)
    QML_NAMED_ELEMENT(Preferences)
    QML_UNCREATABLE("One shared object made at start.")
};
