#include "LauncherCore/FileQuery/ByteCountFormatter.h"
#include "LauncherCore/Launcher/LocalizedText.h"
#include "VantrelLauncher/Views/ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The header is given a stand-in monitor with the published fields of the real one.
std::unique_ptr<QObject> header(QQmlEngine& engine, const QByteArray& monitor)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantrel\nMonitorHeader { width: 676; monitor: QtObject { " + monitor + " } }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

QStringList values(QObject* root)
{
    QStringList shown;
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == "statValue")
            found << item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(qobject_cast<QQuickItem*>(root));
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

    auto before = header(engine, "property bool hasSample: false; property real cpuUsedFraction: 0; "
                                 "property real memoryUsedBytes: 0; property real memoryTotalBytes: 0; "
                                 "property string memoryPressure: ''; property real diskFree: 0; "
                                 "property real diskTotal: 0; property var cpuHistory: []");
    ASSERT_TRUE(before);
    EXPECT_EQ(values(before.get()), QStringList({ "\u2013", "\u2013", ByteCountFormatter::fileStyle(0) }));

    auto after = header(engine, "property bool hasSample: true; property real cpuUsedFraction: 0.374; "
                                "property real memoryUsedBytes: 4294967296; property real memoryTotalBytes: 0; "
                                "property string memoryPressure: 'normal'; property real diskFree: 250000000000; "
                                "property real diskTotal: 500000000000; property var cpuHistory: [0.1, 0.5]");
    ASSERT_TRUE(after);
    const QStringList shown = values(after.get());
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], "37%");
    EXPECT_EQ(shown[1], LocalizedText::memory(4294967296));
    EXPECT_EQ(shown[2], "250 GB");
}

} // namespace
