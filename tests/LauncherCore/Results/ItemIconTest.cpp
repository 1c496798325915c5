/*
 * Checks value semantics of the result types: when two icons or details count as equal, and how
 * actions are told apart. Icons and details compare by kind and content, whereas an action carries
 * an id made at construction, so equal-looking actions remain distinct while copies keep their
 * identity.
 */
#include "LauncherCore/Results/ItemAction.h"
#include "LauncherCore/Results/ItemIcon.h"
#include "LauncherCore/Results/PanelKeys.h"
#include "LauncherCore/Results/ResultDetail.h"

#include <gtest/gtest.h>

// The kind counts even when the payload is the same: one URL as app and as file differ, as do the
// emoji and the colour "#FFF". Tints compare by meaning and not spelling, so "blue" equals "Blue",
// and "#f80" equals "#FF8800" because each short digit is doubled. One step in a channel, 00
// against 01, is enough to differ.
TEST(ItemIconTest, EqualityIsByCaseAndPayload)
{
    const QUrl bundle = QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/a.desktop"));
    struct Case {
        ItemIcon a;
        ItemIcon b;
        bool equal;
    };
    const Case cases[] = {
        { ItemIcon::app(bundle), ItemIcon::app(bundle), true },
        { ItemIcon::app(bundle), ItemIcon::file(bundle), false },
        { ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("blue")),
          ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("Blue")), true },
        { ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("#FF8800")),
          ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("#ff8800")), true },
        { ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("#f80")),
          ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("#FF8800")), true },
        { ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("#FF8800")),
          ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("#FF8801")), false },
        { ItemIcon::symbol(QStringLiteral("bolt"), QStringLiteral("blue")),
          ItemIcon::symbol(QStringLiteral("star"), QStringLiteral("blue")), false },
        { ItemIcon::emoji(QStringLiteral("👋")), ItemIcon::emoji(QStringLiteral("👋")), true },
        { ItemIcon::emoji(QStringLiteral("#FFF")), ItemIcon::color(QStringLiteral("#FFF")), false },
        { ItemIcon::color(QStringLiteral("#FFF")), ItemIcon::color(QStringLiteral("#FFF")), true },
        { ItemIcon::image(bundle), ItemIcon::image(QUrl::fromLocalFile(QStringLiteral("/b.png"))), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.text().toStdString() << " / " << c.b.text().toStdString();
}

TEST(ItemIconTest, ActionsGetFreshIdsThatCopiesKeep)
{
    const ItemAction first(QStringLiteral("Open"), PanelKeys::returnKey, QStringLiteral("arrow.up.right.square"),
                           [] { return ActionOutcome::close(); });
    const ItemAction second(QStringLiteral("Open"), PanelKeys::returnKey, QStringLiteral("arrow.up.right.square"),
                            [] { return ActionOutcome::close(); });
    // Copying must not draw a new id, or a copied action could no longer be recognised as the one
    // it came from.
    const ItemAction copy = first;
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(copy.id, first.id);
    EXPECT_FALSE(first.id.isNull());
    // The handler travels with the copy and can be run from it.
    EXPECT_EQ(copy.perform(), ActionOutcome::close());

    // Details have no id, so two built separately from the same text are equal.
    EXPECT_EQ(ResultDetail::big(QStringLiteral("42"), QStringLiteral("Answer")),
              ResultDetail::big(QStringLiteral("42"), QStringLiteral("Answer")));
    // The same "42" shown as plain text and as a big answer is a different detail.
    EXPECT_NE(ResultDetail::text(QStringLiteral("42")), ResultDetail::big(QStringLiteral("42"), QString()));
}
