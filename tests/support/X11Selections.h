#pragma once

#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Backends/X11/X11Platform.h"

#include <QCoreApplication>

// The two selections read as the X11 session's backend reads them in the program, installed once
// for the test binary.
inline void installX11Selections()
{
    if (SelectionSnapshots::isInstalled())
        return;
    X11Platform x11;
    SelectionSnapshots::install(x11.createSelectionSnapshots(QClipboard::Clipboard, QCoreApplication::instance()),
                                x11.createSelectionSnapshots(QClipboard::Selection, QCoreApplication::instance()));
}
