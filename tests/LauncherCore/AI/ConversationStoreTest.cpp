/*
 * Checks that ConversationStore keeps conversations as JSON files in one folder and answers from
 * what that folder holds at the moment. Each test starts with its own temporary home, saves
 * conversations built by conversation(), and compares what all() returns, mostly by title. Times
 * are offsets from one fixed UTC moment, so neither the order nor the stored text depends on the
 * clock. Some tests change the folder behind the store's back to see what it tolerates.
 */
#include "LauncherCore/AI/ConversationStore.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QDateTime at(int seconds)
{
    return QDateTime(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC).addSecs(seconds);
}

// Roles alternate by position, starting with the user: texts 0 and 2 are questions, text 1 is an
// answer. Each call draws a new id, so two conversations with the same title are still different
// ones.
AIConversation conversation(const QString& title, const QStringList& texts, int seconds)
{
    AIConversation result { QUuid::createUuid(), title, "general", {}, at(seconds) };
    for (qsizetype i = 0; i < texts.size(); ++i)
        result.messages.append({ i % 2 ? AIMessage::Role::assistant : AIMessage::Role::user, texts[i], {} });
    return result;
}

QStringList titles(const QList<AIConversation>& conversations)
{
    QStringList result;
    for (const AIConversation& c : conversations)
        result << c.title;
    return result;
}

// A failed ASSERT leaves only this helper, not the test that called it.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ConversationStoreTest : public ::testing::Test {
protected:
    // Members are built in this order and each needs the one before: the home gives the path, the
    // path opens the store.
    TempHome home;
    QString folder = home.path() + "/data/Chats";
    ConversationStore store { folder };
};

TEST_F(ConversationStoreTest, SavesOneCompactFilePerConversationNamedByItsId)
{
    EXPECT_TRUE(QDir(folder).exists());
    AIConversation chat = conversation("Trip", { "Plan a trip", "Sure." }, 0);
    // The explicit length makes this four raw bytes. The first is not valid UTF-8, so the image
    // only survives the round trip if the store encodes it for JSON.
    chat.messages[0].images = { QByteArray("\x89PNG", 4) };
    store.save(chat);
    // Same id, new title and time: the second save has to replace the first file, not add another.
    chat.title = "Trip to Rome";
    chat.updatedAt = at(60);
    store.save(chat);

    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files, QStringList { chat.id.toString(QUuid::WithoutBraces).toUpper() + ".json" });
    QFile file(folder + "/" + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    // 12:00:00 plus 60 seconds, written in UTC without milliseconds.
    EXPECT_TRUE(bytes.contains("\"updatedAt\":\"2025-01-01T12:01:00Z\""));
    EXPECT_EQ(store.all(), QList<AIConversation> { chat });
}

TEST_F(ConversationStoreTest, SearchNeedsEveryWordSomewhereAndListsNewestFirst)
{
    // Saved in the order 10, 30, 20 seconds, so neither saving order nor its reverse matches the
    // expected 30, 20, 10.
    store.save(conversation("Rome itinerary", { "plan days", "Day one: the Forum" }, 10));
    store.save(conversation("Pasta", { "How long to boil?", "Ten minutes in Rome or anywhere" }, 30));
    store.save(conversation("Budget", { "only ROME here" }, 20));
    // Words may be spread over title and messages: "rome boil" finds Pasta because one message has
    // "boil" and another "Rome". Blank queries have no words to miss and so match everything, and
    // a double space adds no empty word.
    const struct {
        QString query;
        QStringList expected;
    } cases[] = {
        { "", { "Pasta", "Budget", "Rome itinerary" } },
        { "   ", { "Pasta", "Budget", "Rome itinerary" } },
        { "ROME", { "Pasta", "Budget", "Rome itinerary" } },
        { "rome  forum", { "Rome itinerary" } },       // title and an answer
        { "itinerary Forum", { "Rome itinerary" } },
        { "rome boil", { "Pasta" } },
        { "rome budget here", { "Budget" } },
        { "rome paris", {} },
        { "minutes rome", { "Pasta" } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(titles(store.all(test.query)), test.expected) << test.query.toStdString();
}

TEST_F(ConversationStoreTest, OnlyDecodableJsonFilesAreListed)
{
    const AIConversation kept = conversation("Kept", { "q" }, 0);
    store.save(kept);
    // Valid content, so the first three files can only be left out because of their names; the
    // later ones have the right suffix but unusable content.
    const QByteArray json = QJsonDocument(conversation("Other", { "q" }, 5).toJson()).toJson();
    write(folder + "/notes.txt", json);
    write(folder + "/backup.json.bak", json);
    write(folder + "/upper.JSON", json);
    write(folder + "/broken.json", "{ not json");
    write(folder + "/array.json", "[]");
    write(folder + "/partial.json", R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","title":"x"})");
    // A folder whose name matches must not be taken for a conversation.
    QDir(folder).mkdir("folder.json");
    EXPECT_EQ(titles(store.all()), QStringList { "Kept" });
}

TEST_F(ConversationStoreTest, DeleteRemovesOnlyThatConversationAndIgnoresUnknownIds)
{
    const AIConversation a = conversation("A", { "q" }, 0);
    const AIConversation b = conversation("B", { "q" }, 1);
    store.save(a);
    store.save(b);
    // Removing an id that has no file must leave both conversations in place.
    store.remove(QUuid::createUuid());
    store.remove(a.id);
    EXPECT_EQ(titles(store.all()), QStringList { "B" });
}

TEST_F(ConversationStoreTest, AnotherStoreOnTheSameFolderSeesTheSameFiles)
{
    const AIConversation a = conversation("A", { "q" }, 0);
    store.save(a);
    ConversationStore other(folder);
    EXPECT_EQ(titles(other.all()), QStringList { "A" });
    other.remove(a.id);
    EXPECT_TRUE(store.all().isEmpty());
}

TEST_F(ConversationStoreTest, ARemovedFolderListsEmptyAndIsMadeAgainByTheNextSave)
{
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_TRUE(store.all().isEmpty());
    EXPECT_TRUE(store.save(conversation("Kept", { "q" }, 0)));
    EXPECT_EQ(titles(store.all()), QStringList { "Kept" });

    // A file in the folder's place: the save fails and says why.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Opening for writing creates an empty file at the folder's path, so the folder can't be made
    // again.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto failed = store.save(conversation("Lost", { "q" }, 0));
    // error() may only be read once the result is known to be a failure, so this check has to stop
    // the test.
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().startsWith("Couldn't save ")) << failed.error().toStdString();
    EXPECT_TRUE(store.all().isEmpty());
}

} // namespace
