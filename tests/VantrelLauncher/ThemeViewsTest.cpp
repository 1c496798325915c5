/*
 * Builds QML items from inline source and checks the values their properties settle on: the
 * lengths of a mark, the heights of a title and two theme colours. The tests go through create(),
 * whose import of Vantrel relies on the path that SetUp adds to the engine.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<QObject> create(QQmlEngine& engine, const QByteArray& qml)
{
    QQmlComponent component(&engine);
    // The two import lines come first, so a line number in errorString() is two higher than in the
    // snippet.
    component.setData("import QtQuick\nimport Vantrel\n" + qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

class ThemeViewsTest : public ::testing::Test {
protected:
    void SetUp() override { engine.addImportPath(QStringLiteral("qrc:/")); }
    QQmlEngine engine;
};

TEST_F(ThemeViewsTest, BrandMarkDerivesItsLengthsFromSize)
{
    const struct {
        // At 28 the values are 28/14 = 2, 28*0.14 = 3.92 and 28*0.07 = 1.96. At 14 the radius
        // would be 0.98, but 1 is expected as its floor.
        double size, gap, padding, tileRadius;
    } cases[] = { { 14, 1, 1.96, 1 }, { 28, 2, 3.92, 1.96 }, { 56, 4, 7.84, 3.92 } };
    for (const auto& c : cases) {
        auto mark = create(engine, QByteArray("BrandMark { size: ") + QByteArray::number(c.size) + " }");
        ASSERT_TRUE(mark);
        EXPECT_DOUBLE_EQ(mark->property("gap").toDouble(), c.gap) << c.size;
        EXPECT_NEAR(mark->property("padding").toDouble(), c.padding, 1e-9) << c.size;
        EXPECT_NEAR(mark->property("tileRadius").toDouble(), c.tileRadius, 1e-9) << c.size;
    }
}

TEST_F(ThemeViewsTest, TwoToneTitleWithoutSecondLineHasOneLine)
{
    auto one = create(engine, "TwoToneTitle { first: \"Hello\" }");
    auto two = create(engine, "TwoToneTitle { first: \"Hello\"; second: \"there\" }");
    ASSERT_TRUE(one && two);
    EXPECT_LT(qobject_cast<QQuickItem*>(one.get())->implicitHeight(),
              qobject_cast<QQuickItem*>(two.get())->implicitHeight() * 0.75);
}

TEST_F(ThemeViewsTest, PaletteMatchesTheDesign)
{
    auto theme = create(engine, "Item { property color accent: Theme.accent; property color hairline: Theme.hairline }");
    ASSERT_TRUE(theme);
    const QColor accent = theme->property("accent").value<QColor>();
    EXPECT_NEAR(accent.redF(), 0.435, 0.003);
    EXPECT_NEAR(accent.blueF(), 1.0, 0.003);
    EXPECT_NEAR(theme->property("hairline").value<QColor>().alphaF(), 0.06, 0.003);
}

} // namespace
