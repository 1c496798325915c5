#pragma once

#include <QString>

// The modal confirmation asked before destructive actions. The application shows a warning alert
// with the confirm button first and "Cancel" second; tests answer with a scripted implementation.
class Confirm {
public:
    virtual ~Confirm() = default;

    // True only when the confirm button was chosen; Cancel, Escape or closing the alert give false.
    virtual bool ask(const QString& message, const QString& detail, const QString& button) = 0;
};
