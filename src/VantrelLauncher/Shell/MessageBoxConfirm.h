#pragma once

#include "LauncherCore/Results/Confirm.h"

// The confirmation before a destructive action: a modal warning alert with the confirm button
// first and "Cancel" second, over every other window of ours (the launcher panel stays on top
// otherwise) and holding the keyboard. Return picks the confirm button, Escape cancels.
class MessageBoxConfirm final : public Confirm {
public:
    bool ask(const QString& message, const QString& detail, const QString& button) override;
};
