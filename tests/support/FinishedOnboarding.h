#pragma once

#include "LauncherCore/Preferences/Preferences.h"

// For tests of a program whose user went through the onboarding already: it does not show at
// start and take the keyboard from the windows the test drives.
inline void markOnboardingFinished()
{
    Preferences::shared().setHasOnboarded(true);
    Preferences::shared().setOnboardingVersion(4);
}
