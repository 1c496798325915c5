#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

// Which of Qt Quick's renderers draws the program's windows. Chosen once, before the first
// window exists; it holds for the life of the process.
//
// Measured under Xvfb with Mesa, after opening the launcher fifty times: the software renderer
// leaves the program at about 70 MiB resident, OpenGL at about 165 MiB (Mesa's driver maps
// LLVM to compile its shaders, and keeps its render threads), and the software renderer also
// brings the panel up and draws a keystroke's frame sooner. Only shader effects need OpenGL,
// and only the onboarding window's animated header has one.
namespace SceneRenderer {

enum class Kind { software, openGL };

// Environment variables by which a user or a benchmark names a renderer; one of them set
// decides alone.
inline constexpr const char* environmentKeys[] { "QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE" };

// The renderer for a process whose windows draw shader effects (`needsShaders`) or not; none
// when the environment names one.
std::optional<Kind> decide(const std::function<bool(const char* name)>& isSet, bool needsShaders);

// Applies decide() to this process's environment. Call before the first Qt Quick window.
void choose(bool needsShaders);

} // namespace SceneRenderer
