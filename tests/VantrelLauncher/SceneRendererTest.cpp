/*
 * Checks the choice of scene renderer as a table: shader need decides between software and OpenGL,
 * unless one of three variables is set, when the answer is no choice at all.
 */
#include "VantrelLauncher/Shell/SceneRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

TEST(SceneRendererTest, SoftwareUnlessShadersAreDrawnOrTheEnvironmentNamesOne)
{
    using Kind = SceneRenderer::Kind;
    const struct {
        const char* setVariable; // nullptr: none
        bool needsShaders;
        std::optional<Kind> expected;
    } cases[] {
        { nullptr, false, Kind::software },
        { nullptr, true, Kind::openGL },
        { "QT_QUICK_BACKEND", false, std::nullopt },
        { "QSG_RHI_BACKEND", false, std::nullopt },
        { "QMLSCENE_DEVICE", true, std::nullopt },
        { "QT_QPA_PLATFORM", false, Kind::software },
    };
    for (const auto& c : cases) {
        // Looks names up in the row instead of the real environment; the null test must come
        // first, since strcmp may not get nullptr.
        const auto isSet = [&](const char* name) { return c.setVariable && std::strcmp(name, c.setVariable) == 0; };
        EXPECT_EQ(SceneRenderer::decide(isSet, c.needsShaders), c.expected)
            << (c.setVariable ? c.setVariable : "none") << " shaders=" << c.needsShaders;
    }
}

} // namespace
