/*
 * Shows the real settings QML over a SettingsModel in a temporary home and gives tests helpers to
 * find, click and type. A derived fixture calls open() in its constructor with the model and
 * window size it wants. Messages from the QML engine gather in warnings, which tests compare with
 * empty at their end. Input goes through window events, so a test passes only if the item is
 * really visible and reachable.
 */
#pragma once

#include "VantrelLauncher/Settings/SettingsModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "VantrelLauncher/Views/ViewSupport.h"
#include "support/TempHome.h"

#include "SettingsItems.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The settings window over a settings model, driven as the user drives it. Sheets live in the
// window's overlay, so items are looked up from the window's content item.
class SettingsViewFixture : public ::testing::Test {
protected:
    SettingsViewFixture()
    {
        // Lets QML modules stored in the program's resources be found; it must be set before
        // open() loads the view.
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& error : list)
                warnings << error.toString();
        });
    }
    // The window goes before the model it shows.
    ~SettingsViewFixture() override
    {
        window.reset();
        model.reset();
    }

    // The order matters: the initial properties must be in place before setSource() creates the
    // root item, and the model is told it is shown only after the window has been waited for.
    void open(std::unique_ptr<SettingsModel> settings, QSize size)
    {
        model = std::move(settings);
        window = std::make_unique<QQuickView>(&engine, nullptr);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->setInitialProperties({ { QStringLiteral("settings"), QVariant::fromValue(model.get()) } });
        window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/SettingsView.qml")));
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        model->setShown(true);
    }

    // Gives null when no visible item has the name, so a test can also use it to check whether
    // something is shown.
    QQuickItem* item(const QString& name) { return findSettingsItem(window->contentItem(), name); }
    void click(QQuickItem* target)
    {
        ASSERT_TRUE(target);
        // Mouse events take window coordinates, so the item's centre is converted from its own
        // coordinates first.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void type(const QString& text)
    {
        // Keys go to the item that has the keyboard, so click the field first. toLatin1() turns
        // characters outside Latin-1 into 0, which limits the text to that set.
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    TempHome home;
    Preferences preferences;
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<QQuickView> window;
};
