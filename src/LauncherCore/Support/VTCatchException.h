#pragma once

#include <QString>

#include <functional>
#include <optional>

// Runs `body` and turns a standard exception thrown inside it into "<type>: <what>",
// so calls into third-party code that throws fail softly instead of ending the process.
// Anything that is not a std::exception keeps propagating.
std::optional<QString> VTCatchException(const std::function<void()>& body);
