/*
 * Fills in the process-wide services that are not installed yet, using the factory methods of
 * whichever backend this object is.
 */
#include "Platform/Backends/PlatformInterface.h"

#include "Platform/HotKeys/HotKeyCenter.h"
#include "Platform/HotKeys/KeyGrabber.h"
#include "Platform/Paste/SelectionSnapshots.h"
#include "Platform/Windows/WindowTracker.h"

void PlatformInterface::installShared(QObject* owner)
{
    // The check comes before the factory call, so no spare tracker is created under the owner.
    if (!WindowTracker::isInstalled())
        WindowTracker::install(createWindowTracker(owner));
    if (!HotKeyCenter::isInstalled())
        HotKeyCenter::install(new HotKeyCenter(createKeyGrabber(), owner));
    if (!SelectionSnapshots::isInstalled())
        SelectionSnapshots::install(createSelectionSnapshots(QClipboard::Clipboard, owner),
                                    createSelectionSnapshots(QClipboard::Selection, owner));
}
