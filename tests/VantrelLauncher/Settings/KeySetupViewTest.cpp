/*
 * Drives the key block's QML view with real mouse and key events and checks what it shows while a
 * key is pasted, checked, accepted or refused. The view is bound to a KeySetupModel whose
 * providers point at a local fake server, whose clipboard is a field of the fixture and whose
 * opened links are only recorded. A click reaches the model through the view, the model asks the
 * server, and the test waits for the new state before reading texts and colours back from the
 * items. The single test walks through the states in order, each step starting from what the last
 * one left.
 */
#include "VantrelLauncher/Settings/KeySetupModel.h"

#include "LauncherCore/Preferences/Preferences.h"
#include "LauncherCore/Storage/Keychain.h"
#include "support/KeyringWait.h"
#include "VantrelLauncher/Views/ViewSupport.h"

#include "support/FakeAIServer.h"
#include "support/TempHome.h"
#include "support/RenderDir.h"

#include "SettingsItems.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

// The key block as a user sees and drives it. With VANTREL_RENDER_DIR set, each state is also
// written there as a PNG file, to look at:
//   VANTREL_RENDER_DIR=/tmp/renders build/tests/VantrelLauncher_Settings_tests --gtest_filter='KeySetupView*'
namespace {

using State = KeySetupModel::State;
using namespace std::chrono_literals;

class KeySetupViewTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope with a
    // window that was never made.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Clears a key that an earlier run may have left in the keyring, before the model is
        // built.
        KeyringWait::remove("provider.openrouter");
        engine.addImportPath(QStringLiteral("qrc:/"));
        ViewSupport::install(engine);
        // Connected before the source is loaded, so that load errors are collected too and can be
        // printed if the view is not ready.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& error : list)
                warnings << error.toString();
        });
        KeySetupModel::Services services;
        services.providers = [this] {
            QList<AIProvider> providers;
            for (AIProvider provider : AIProvider::presets()) {
                // Works on a copy of the preset. The id becomes part of the path, so "openrouter"
                // is asked at /openrouter/v1/models and the server can answer each provider
                // differently.
                provider.baseURL = server.url("/" + provider.id + "/v1");
                providers.append(provider);
            }
            return providers;
        };
        // Calls back at once, so a paste has taken effect by the time the click returns. An unset
        // clipboardText stands for an empty clipboard.
        services.readClipboard = [this](std::function<void(std::optional<QString>)> done) { done(clipboardText); };
        services.openUrl = [this](const QUrl& url) { opened << url; };
        model = std::make_unique<KeySetupModel>(preferences, services);

        window = std::make_unique<QQuickView>(&engine, nullptr);
        window->setColor(QColor(17, 18, 21));
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        // Has to come before setSource, since initial properties are applied when the root object
        // is created.
        window->setInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(model.get()) } });
        window->setSource(QUrl(QStringLiteral("qrc:/Vantrel/qml/KeySetupView.qml")));
        window->resize(560, 130);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(window->status(), QQuickView::Ready) << warnings.join('\n').toStdString();
    }
    void TearDown() override
    {
        // The view holds a pointer to the model, so it is closed while the model is still alive.
        window.reset();
        KeyringWait::remove("provider.openrouter");
    }

    QQuickItem* item(const QString& name) { return findSettingsItem(window->rootObject(), name); }
    // A missing item reads as empty text, so a check for some wording fails cleanly, but a check
    // for "" does not prove that the item exists.
    QString text(const QString& name) { return item(name) ? item(name)->property("text").toString() : QString(); }
    // Clicks the centre of the item in scene coordinates, which match the window's. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    void click(const QString& name)
    {
        QQuickItem* target = item(name);
        ASSERT_TRUE(target) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(15s);
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(10);
        // Asked once more after the loop, so a change during the last 10 ms wait still counts as
        // success.
        return condition();
    }
    // The border is a grouped QML property, reached as an object of its own before its colour can
    // be read.
    QColor outline() { return item("keyWell")->property("border").value<QObject*>()->property("color").value<QColor>(); }

    void render(const QString& name)
    {
        QTest::mouseMove(window.get(), QPoint(1, window->height() - 1)); // no tooltip over the picture
        QTest::qWait(50);
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        keepRender(image, name);
    }

    TempHome home;
    Preferences preferences;
    FakeAIServer server;
    std::optional<QString> clipboardText;
    QList<QUrl> opened;
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<KeySetupModel> model;
    std::unique_ptr<QQuickView> window;
};

TEST_F(KeySetupViewTest, PasteCheckAndConnectAsTheUserSeesIt)
{
    EXPECT_EQ(text("keyStatusLine"), "We detect the provider, check the key and pick a model. It stays in your keyring.");
    EXPECT_EQ(item("keyField")->property("echoMode").toInt(), 2) << "the field masks the key"; // TextInput.Password
    EXPECT_FALSE(item("keyStatusIcon")->width() > 0);
    render("key-setup-idle");

    // Paste with nothing on the clipboard changes nothing.
    click("pasteButton");
    EXPECT_EQ(text("keyField"), "");

    FakeResponse slow = FakeResponse::modelList({ "anthropic/claude-sonnet-5-5", "openai/gpt-5" });
    // Holds back the answer so that the checking state lasts long enough to be inspected and
    // rendered.
    slow.pieces.first().delay = 700ms;
    server.on("GET", "/openrouter/v1/models", slow);
    // The prefix is what the view recognises as OpenRouter; the rest is random, so no real key is
    // needed. The spaces added around it show that the check copes with untrimmed text.
    const QString key = "sk-or-v1-" + QUuid::createUuid().toString(QUuid::Id128);
    clipboardText = " " + key + " ";
    click("pasteButton");
    EXPECT_EQ(text("keyField"), " " + key + " ") << "the field holds the text as pasted";
    // The displayed text is the masked form, so it must differ from what the field holds.
    EXPECT_NE(item("keyField")->property("displayText").toString(), text("keyField"));
    EXPECT_EQ(text("keyStatusLine"), "Looks like OpenRouter. Checking the key…");
    EXPECT_TRUE(item("keySpinner"));
    EXPECT_LT(outline().alphaF(), 0.1) << "the outline stays faint while checking";
    ASSERT_TRUE(server.waitForRequests(1));
    render("key-setup-checking");

    ASSERT_TRUE(waitFor([&] { return model->state() != State::Checking; }));
    EXPECT_EQ(text("keyStatusLine"), "Connected to OpenRouter · using anthropic/claude-sonnet-5-5.");
    EXPECT_EQ(text("keyField"), "") << "the field empties";
    EXPECT_FALSE(item("keySpinner"));
    EXPECT_NEAR(outline().alphaF(), 0.7, 0.01);
    // The opacity was compared above with a tolerance; the mask drops the alpha byte and compares
    // only red, green and blue.
    EXPECT_EQ(outline().rgb() & 0xffffff, QColor(111, 134, 255).rgb() & 0xffffff) << "the accent colour";
    render("key-setup-connected");

    // Typed into the field: a key of no provider's shape.
    click("keyField");
    // One key event for each character, sent to the field that the click above focused. toLatin1
    // is enough because the text is plain ASCII.
    for (const QChar c : QStringLiteral("not-a-key-but-long-enough"))
        QTest::keyClick(window.get(), c.toLatin1());
    EXPECT_EQ(model->key(), "not-a-key-but-long-enough");
    EXPECT_EQ(text("keyStatusLine"), "That doesn't look like an API key.");
    EXPECT_NEAR(outline().alphaF(), 0.6, 0.01);
    EXPECT_GT(outline().red(), 240) << "orange";
    render("key-setup-failed");

    click("freeKeyLink");
    EXPECT_EQ(opened, QList<QUrl> { KeySetupModel::freeKeyPage() });
    // The answer is registered before the click, because the click is what sends the request.
    server.on("GET", "/ollama/v1/models", FakeResponse::modelList({ "llama3.2" }));
    click("ollamaButton");
    ASSERT_TRUE(waitFor([&] { return model->state() == State::Connected; }));
    EXPECT_EQ(text("keyStatusLine"), "Connected to Ollama (local) · using llama3.2.");
    // Checked last, so it covers QML warnings from loading and from the states passed through
    // above.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
