#include "LauncherCore/Storage/SQLiteDatabase.h"
#include "support/TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

struct Row {
    qint64 id;
    std::optional<QString> name;
    double score;
};

class SQLiteDatabaseTest : public ::testing::Test {
protected:
    TempHome home;
    QString path = home.path() + QStringLiteral("/test.sqlite");

    std::unique_ptr<SQLiteDatabase> openDatabase()
    {
        auto database = SQLiteDatabase::open(path);
        EXPECT_TRUE(database.has_value()) << (database ? "" : database.error().message.toStdString());
        return database ? std::move(*database) : nullptr;
    }
};

TEST_F(SQLiteDatabaseTest, OpensInWalModeAndRoundTripsEveryValueKind)
{
    auto db = openDatabase();
    ASSERT_TRUE(db);
    auto mode = db->query<QString>(QStringLiteral("PRAGMA journal_mode"), {},
                                   [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->value(0), QStringLiteral("wal"));

    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL)")));
    ASSERT_TRUE(db->run(QStringLiteral("INSERT INTO t(id, name, score) VALUES(?, ?, ?)"),
                        { SQLiteValue::integer(1), SQLiteValue::text(QStringLiteral("Zoë 'quoted'; DROP")),
                          SQLiteValue::real(2.5) }));
    ASSERT_TRUE(db->run(QStringLiteral("INSERT INTO t(id, name, score) VALUES(?, ?, ?)"),
                        { SQLiteValue::integer(2), SQLiteValue::null(), SQLiteValue::real(-1) }));
    EXPECT_EQ(db->lastInsertRowId(), 2);

    auto rows = db->query<Row>(QStringLiteral("SELECT id, name, score FROM t ORDER BY id"), {},
                               [](const SQLiteRow& row) { return Row { row.integer(0), row.text(1), row.real(2) }; });
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).name, QStringLiteral("Zoë 'quoted'; DROP"));
    EXPECT_EQ(rows->at(0).score, 2.5);
    EXPECT_FALSE(rows->at(1).name.has_value());
}

TEST_F(SQLiteDatabaseTest, ReportsEngineMessages)
{
    auto db = openDatabase();
    ASSERT_TRUE(db);
    auto bad = db->execute(QStringLiteral("CREATE TABLE oops (a b c d,,)"));
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().description(), QStringLiteral("unknown error"));
    EXPECT_TRUE(bad.error().description().contains(QStringLiteral("syntax error"))) << bad.error().message.toStdString();

    auto missing = db->run(QStringLiteral("INSERT INTO nowhere VALUES(1)"));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().message.contains(QStringLiteral("no such table")));

    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE u(id INTEGER PRIMARY KEY)")));
    ASSERT_TRUE(db->run(QStringLiteral("INSERT INTO u VALUES(?)"), { SQLiteValue::integer(7) }));
    auto duplicate = db->run(QStringLiteral("INSERT INTO u VALUES(?)"), { SQLiteValue::integer(7) });
    ASSERT_FALSE(duplicate);
    EXPECT_TRUE(duplicate.error().message.contains(QStringLiteral("UNIQUE")));
}

TEST_F(SQLiteDatabaseTest, WrongNumberOfValuesIsAnError)
{
    auto db = openDatabase();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE t(a, b)")));
    EXPECT_FALSE(db->run(QStringLiteral("INSERT INTO t VALUES(?, ?)"), { SQLiteValue::integer(1) }));
    EXPECT_FALSE(db->run(QStringLiteral("INSERT INTO t VALUES(?)"),
                         { SQLiteValue::integer(1), SQLiteValue::integer(2) }));
}

TEST_F(SQLiteDatabaseTest, StepErrorAfterRowsIsAnErrorNotAShorterList)
{
    auto db = openDatabase();
    ASSERT_TRUE(db);
    // abs() of the smallest integer overflows at the third row, after two rows were returned.
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE n(v INTEGER); INSERT INTO n VALUES(1),(2),(-9223372036854775808)")));
    auto rows = db->query<qint64>(QStringLiteral("SELECT abs(v) FROM n ORDER BY rowid"), {},
                                  [](const SQLiteRow& row) { return row.integer(0); });
    ASSERT_FALSE(rows);
    EXPECT_TRUE(rows.error().message.contains(QStringLiteral("overflow")));
}

TEST_F(SQLiteDatabaseTest, TransactionRollsBackWhenBodyFails)
{
    auto db = openDatabase();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE t(v)")));
    auto failed = db->transaction([&]() -> std::expected<void, SQLiteError> {
        if (auto r = db->run(QStringLiteral("INSERT INTO t VALUES(1)")); !r)
            return r;
        return db->run(QStringLiteral("INSERT INTO missing VALUES(2)"));
    });
    EXPECT_FALSE(failed);
    auto count = db->query<qint64>(QStringLiteral("SELECT count(*) FROM t"), {},
                                   [](const SQLiteRow& row) { return row.integer(0); });
    ASSERT_TRUE(count);
    EXPECT_EQ(count->value(0), 0);
}

// UTF-8 bound where it lies goes in as text, and a value read into the caller's memory comes back
// byte for byte, whatever the bytes are.
TEST_F(SQLiteDatabaseTest, BoundUtf8IsTextAndValuesAreReadIntoTheCallersMemory)
{
    auto db = openDatabase();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v)")));
    const QByteArray large = QByteArray("Zo\xC3\xAB \xF0\x9F\x98\x80 ").repeated(100000);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        { "empty", QByteArray() },
        { "multibyte", QByteArray("caf\xC3\xA9 \xE4\xB8\xAD") },
        { "not UTF-8", QByteArray("\xFF\xC0\x80\xED\xA0\x80 x") },
        { "embedded NUL", QByteArray("a\0b", 3) },
        { "a megabyte and more", large },
    };
    std::int64_t id = 0;
    for (const Case& value : cases) {
        ++id;
        ASSERT_TRUE(db->run(QStringLiteral("INSERT INTO t(id, v) VALUES(?, ?)"),
                            { SQLiteValue::integer(id), SQLiteValue::utf8(value.bytes) }))
            << value.name;
        auto type = db->query<QString>(QStringLiteral("SELECT typeof(v) FROM t WHERE id = ?"), { SQLiteValue::integer(id) },
                                       [](const SQLiteRow& row) { return row.text(0).value_or(QString()); });
        ASSERT_TRUE(type);
        EXPECT_EQ(type->value(0), QStringLiteral("text")) << value.name;

        QByteArray read;
        auto found = db->readValue("t", "v", id, [&read](qsizetype size) {
            read.resize(size);
            return read.data();
        });
        ASSERT_TRUE(found) << value.name << found.error().message.toStdString();
        EXPECT_TRUE(*found) << value.name;
        EXPECT_EQ(read, value.bytes) << value.name;
    }

    const auto place = [](qsizetype) { return static_cast<char*>(nullptr); };
    auto missing = db->readValue("t", "v", 999, place);
    ASSERT_TRUE(missing) << missing.error().message.toStdString();
    EXPECT_FALSE(*missing);
    ASSERT_TRUE(db->run(QStringLiteral("INSERT INTO t(id, v) VALUES(1000, NULL)")));
    EXPECT_FALSE(db->readValue("t", "v", 1000, place)) << "a NULL has no bytes to read";
    char room[8];
    EXPECT_FALSE(db->readValue("t", "v", 2, [](qsizetype) { return static_cast<char*>(nullptr); }))
        << "no memory is an error, not a missing row";
    // Each read ends its own transaction: the connection writes again at once.
    EXPECT_TRUE(db->readValue("t", "v", 4, [&room](qsizetype) { return room; }));
    EXPECT_TRUE(db->transaction([&] { return db->run(QStringLiteral("DELETE FROM t WHERE id = 1")); }));
}

TEST_F(SQLiteDatabaseTest, OpenFailureCarriesMessage)
{
    auto db = SQLiteDatabase::open(home.path() + QStringLiteral("/no/such/folder/db.sqlite"));
    ASSERT_FALSE(db);
    EXPECT_FALSE(db.error().message.isEmpty());

    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'x'));
    garbage.close();
    auto notADatabase = SQLiteDatabase::open(path);
    ASSERT_FALSE(notADatabase);
    EXPECT_TRUE(notADatabase.error().message.contains(QStringLiteral("not a database")));
}

} // namespace
