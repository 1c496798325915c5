/*
 * Opens the settings window on the quicklinks tab at 780 by 580 and checks that the editor's three
 * labels are not cut short at that size. The labels are found by walking the visual tree for their
 * text, once the editor has appeared.
 */
#include "support/SpinUntil.h"

#include "SettingsViewFixture.h"

#include <QQuickItem>

namespace {

// The label text shown in this settings view, or nothing.
QQuickItem* findLabel(QQuickItem* from, const QString& text)
{
    if (!from)
        return nullptr;
    // The class name must match exactly, so an input field or a button that has the same text
    // property is passed over and the search goes on.
    if (from->isVisible() && qstrcmp(from->metaObject()->className(), "QQuickText") == 0
        && from->property("text").toString() == text) {
        return from;
    }
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findLabel(child, text))
            return found;
    }
    return nullptr;
}

class QuicklinkSettingsViewTest : public SettingsViewFixture {
protected:
    QuicklinkSettingsViewTest()
    {
        open(std::make_unique<SettingsModel>(preferences, SettingsModel::Services {}, QStringLiteral("quicklinks")),
             QSize(780, 580));
    }
};

TEST_F(QuicklinkSettingsViewTest, TheEditorsLabelsAreShownWhole)
{
    // select(0) needs a first record, and the test adds none itself.
    ASSERT_FALSE(preferences.quicklinks().isEmpty());
    model->quicklinks()->select(0);
    // Wait for the editor's field before looking for labels, since a search made too early would
    // find nothing.
    ASSERT_TRUE(spinUntil([&] { return item(QStringLiteral("templateField")); }));
    for (const QString& label : { QStringLiteral("Name"), QStringLiteral("Alias"), QStringLiteral("URL or folder") }) {
        QQuickItem* shown = findLabel(window->contentItem(), label);
        ASSERT_TRUE(shown) << label.toStdString();
        EXPECT_FALSE(shown->property("truncated").toBool()) << label.toStdString();
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
