/*
 * Shows the launcher's QML in a real window and lets a test drive it by keys and read back what it
 * shows. A test fills in preferences, applications or clipboard first, then calls open, which
 * makes a model if needed, loads the scene, enters a mode and returns once the search field has
 * the keyboard. After that, press and type send keys to the window, and the lookup methods find
 * items by object name. Bindings and layout may lag behind the model, so settle comes before
 * reading what is drawn.
 */
#pragma once

#include "LauncherCore/Launcher/LauncherTestSupport.h"
#include "VantrelLauncher/Views/ChatViewModel.h"
#include "VantrelLauncher/Views/LauncherViewModel.h"
#include "VantrelLauncher/Views/ViewSupport.h"

#include "support/SceneItems.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>

// The launcher panel's view over a real launcher model in a temporary home, in a window that
// takes key presses the way the panel does.
class LauncherViewFixture : public LauncherFixture {
protected:
    LauncherViewFixture()
    {
        // Lets imports in the QML resolve to modules built into the program's resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        // The check is set through a static call, so it holds beyond this one fixture object; here
        // it answers that no key exists.
        ChatViewModel::setKeyCheck([](const QString&) { return false; });
    }

    ~LauncherViewFixture() override
    {
        // The window goes first, while the engine and the base class's model still exist, because
        // the scene's bindings use both.
        window.reset();
    }

    void open(const LauncherMode& mode = LauncherMode::root(), QSize size = QSize(700, 460))
    {
        // A test that needs to set up the model before it is shown makes it itself, and that one
        // is kept.
        if (!model)
            makeModel();
        // No keyring runs beside these tests; a provider that needs a key simply has none.
        model->chat().setKeyLookup([](const QString&) { return std::optional<QString>(); });
        window = std::make_unique<QQuickView>(&engine, nullptr);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setColor(QColor(40, 44, 52));
        // Initial properties are applied while the root object is created, so they have to be set
        // before setSource loads it.
        window->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue<QObject*>(model.get()) } });
        window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/LauncherView.qml")));
        // Loading from resources finishes within setSource, so the status is final here and a QML
        // mistake is reported with its text.
        ASSERT_EQ(window->status(), QQuickView::Ready) << errors().toStdString();
        window->resize(size);
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        model->prepareForShow(mode);
        // Keys go to the item with active focus, so typing earlier than this could miss the field.
        ASSERT_TRUE(QTest::qWaitFor([&] { return input() && input()->hasActiveFocus(); }, 5000))
            << "the search field takes the keyboard";
    }

    QString errors() const
    {
        QStringList all;
        for (const QQmlError& error : window->errors())
            all << error.toString();
        return all.join('\n');
    }

    QQuickItem* root() const { return window->rootObject(); }
    static QQuickItem* findItem(QQuickItem* from, const QString& name) { return findSceneItem(from, name); }

    static QList<QQuickItem*> findItems(QQuickItem* from, const QString& name)
    {
        QList<QQuickItem*> found;
        if (!from)
            return found;
        // A match is added before its children are searched, so parents come ahead of their
        // descendants; a null start gives an empty list.
        if (from->objectName() == name)
            found << from;
        for (QQuickItem* child : from->childItems())
            found << findItems(child, name);
        return found;
    }

    QQuickItem* item(const char* name) const { return findItem(root(), name); }
    QQuickItem* input() const { return item("searchInput"); }
    LauncherViewModel* view() const { return root()->property("view").value<LauncherViewModel*>(); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.get(), key, modifiers);
    }

    // Qt Test has no string typing for windows in this Qt version: one key at a time.
    void type(const QString& text)
    {
        // toLatin1 gives 0 for a character outside Latin-1, so glyphs such as ↩ cannot be typed
        // this way.
        for (QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    // Lets bindings, layout and a frame catch up.
    void settle()
    {
        QCoreApplication::processEvents();
        QQuickItem* r = root();
        if (r)
            r->polish();
        // polish only schedules the layout work; this wait runs the event loop so that it can
        // happen.
        QTest::qWait(20);
    }

    struct Row {
        qreal y;
        QString text;
        bool selected;
    };

    // What the results list shows, top to bottom: "# title" for a section header, the title for
    // a row, with "> " before the selected row.
    QStringList shownRows()
    {
        settle();
        auto* list = item("resultsList");
        if (!list || !list->isVisible())
            return {};
        auto* contentItem = list->property("contentItem").value<QQuickItem*>();
        QList<Row> rows;
        for (QQuickItem* child : contentItem->childItems()) {
            // The content item can hold children that are not rows, such as a highlight; having an
            // itemId marks a row or header.
            if (!child->isVisible() || !child->property("itemId").isValid())
                continue;
            const bool header = child->property("isHeader").toBool();
            const QString title = header ? child->property("sectionTitle").toString() : child->property("title").toString();
            // A header without a title shows no text, so it is left out instead of appearing as a
            // bare "# ".
            if (header && title.isEmpty())
                continue;
            rows.append(Row { child->y(), (header ? "# " : "") + title, child->property("isSelected").toBool() });
        }
        // The order of child items need not follow their place on screen, so the rows are sorted
        // by their position.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.y < b.y; });
        QStringList shown;
        for (const Row& row : rows)
            shown << (row.selected ? "> " : "") + row.text;
        return shown;
    }

    QString selectedRow()
    {
        // Headers start with "# " and cannot be taken for the selected row; without a selection
        // the result is empty.
        for (const QString& row : shownRows()) {
            if (row.startsWith("> "))
                return row.mid(2);
        }
        return {};
    }

    QString text(const char* name) const
    {
        QQuickItem* found = item(name);
        // A missing item and an item without text both give an empty string, so a check for
        // emptiness does not prove that the item exists.
        return found ? found->property("text").toString() : QString();
    }

    // Footer hints as "label key".
    QStringList hints() const
    {
        QStringList shown;
        // These come from the view model and not from the drawn footer.
        for (const QVariant& hint : view()->footerHints()) {
            const QVariantMap map = hint.toMap();
            shown << map.value("label").toString() + " " + map.value("key").toString();
        }
        return shown;
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickView> window;
};
