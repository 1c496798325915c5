/*
 * Creates the MonitorHeader QML component with given figures and checks the texts it shows before
 * and after the first sample. header() builds the component from a line of QML, and values()
 * gathers the items named "statValue" from left to right. The engine needs its import path and
 * ViewSupport::install before a header is created, and it must outlive the headers.
 */
#include "LauncherCore/FileQuery/ByteCountFormatter.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "VantrelLauncher/Views/ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The header is given the monitor's figures.
std::unique_ptr<QObject> header(QQmlEngine& engine, const QByteArray& figures)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantrel\nMonitorHeader { width: 676; " + figures + " }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    // ASSERT_TRUE cannot be used in a function that returns a value, so callers assert the pointer
    // themselves before using it.
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

QStringList values(QObject* root)
{
    QStringList shown;
    QList<QQuickItem*> found;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == "statValue")
            found << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(qobject_cast<QQuickItem*>(root));
    // Items are found in tree order, so they are sorted by scene position to match what a reader
    // sees.
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).x() < b->mapToScene(QPointF()).x();
    });
    for (QQuickItem* item : found)
        shown << item->property("text").toString();
    return shown;
}

TEST(MonitorHeaderTest, ShowsDashesBeforeTheFirstSampleAndRoundedFiguresAfter)
{
    QQmlEngine engine;
    engine.addImportPath("qrc:/");
    ViewSupport::install(engine);

    auto before = header(engine, "hasSample: false; cpuUsedFraction: 0; "
                                 "memoryUsedBytes: 0; memoryTotalBytes: 0; "
                                 "memoryPressure: ''; diskFree: 0; "
                                 "diskTotal: 0; cpuHistory: []");
    ASSERT_TRUE(before);
    // Only the first two figures wait for a sample; the disk figure shows its zero at once.
    EXPECT_EQ(values(before.get()), QStringList({ "\u2013", "\u2013", ByteCountFormatter::fileStyle(0) }));

    auto after = header(engine, "hasSample: true; cpuUsedFraction: 0.374; "
                                "memoryUsedBytes: 4294967296; memoryTotalBytes: 0; "
                                "memoryPressure: 'normal'; diskFree: 250000000000; "
                                "diskTotal: 500000000000; cpuHistory: [0.1, 0.5]");
    ASSERT_TRUE(after);
    const QStringList shown = values(after.get());
    // Stops here if an item is missing, as the indexes below would run past the list.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "37%");
    EXPECT_EQ(shown[1], LocalizedText::memory(4294967296));
    // The free space, not the total, in decimal units: 250000000000 / 10^9 = 250.
    EXPECT_EQ(shown[2], "250 GB");
}

} // namespace
