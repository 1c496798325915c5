#pragma once

#include "Platform/System/SystemActionError.h"

#include <expected>
#include <functional>
#include <optional>

// The one-shot operations the built-in commands ask of the desktop.
enum class SystemOperation {
    lockScreen,
    sleep,
    sleepDisplays,
    restart,
    shutDown,
    logOut,
    emptyTrash,
    toggleHiddenFiles,
    ejectAllDisks,
    startScreenSaver,
    openSettings,
    openEmojiPicker,
};

using SystemActionResult = std::expected<void, SystemActionError>;

// What the launcher's commands can do to the session, power, trash, disks and appearance.
// Operations run off the GUI thread; their completion is called on the thread that owns the
// implementation. Callers check `isAvailable` first and leave out what the desktop cannot do.
class SystemActions {
public:
    using Completion = std::function<void(SystemActionResult)>;

    virtual ~SystemActions() = default;

    // Cheap: answered from what was found when the object was made, so row builders may ask on
    // every keystroke.
    virtual bool isAvailable(SystemOperation operation) const = 0;
    virtual void perform(SystemOperation operation, Completion done = {}) = 0;

    // Keep-awake: sleep and idle blanking are held off for as long as it is on.
    virtual bool isKeepingAwake() const = 0;
    virtual void setKeepAwake(bool on, Completion done = {}) = 0;

    // Dark appearance through the desktop's colour-scheme setting.
    virtual bool isDarkModeAvailable() const = 0;
    // Blocks while a settings tool runs: call it off the GUI thread. None when unknown.
    virtual std::optional<bool> readDarkMode() const = 0;
    virtual void setDarkMode(bool dark, Completion done = {}) = 0;
};
