// The clipboard history at 100,000 rows: adding new and repeated text, and the launcher's search
// (300 rows, one and two words). The same statements are then run by the sqlite3 shell on a
// copy of the database and the ratio is printed.
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Storage/SQLiteDatabase.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int rowCount = 100'000;
constexpr int searchLimit = 300;
const QString oneWord = QStringLiteral("meeting");
const QString twoWords = QStringLiteral("meeting notes");
// In a few dozen rows only, so the whole history is searched.
const QString rareWord = QStringLiteral("99999");
const QString duplicateText = QStringLiteral("the text copied again and again");

QTemporaryDir& workFolder()
{
    static QTemporaryDir folder;
    return folder;
}

QString databasePath()
{
    return workFolder().path() + QStringLiteral("/clipboard.sqlite");
}

const QStringList& vocabulary()
{
    static const QStringList words = QStringLiteral(
        "alpha budget report draft meeting notes invoice address password server deploy release "
        "kitchen garden photo travel ticket flight hotel booking order shipping tracking number "
        "function return value error warning build test commit branch merge review comment issue "
        "question answer summary chapter paragraph sentence letter email phone contact calendar")
                                          .split(QLatin1Char(' '));
    return words;
}

// A copy history of realistic shape: prose, links, colours, with the newest rows last.
void fillDatabase()
{
    auto store = ClipboardStore::open(databasePath());
    if (!store)
        qFatal("cannot open %s", qPrintable(store.error().message));
    store->reset();
    auto database = SQLiteDatabase::open(databasePath());
    if (!database)
        qFatal("cannot open %s", qPrintable(database.error().message));
    QRandomGenerator random(42);
    const QStringList apps { "Firefox", "Terminal", "Text Editor", "Files", "Mail" };
    auto filled = (*database)->transaction([&]() -> std::expected<void, SQLiteError> {
        for (int row = 0; row < rowCount; ++row) {
            QStringList words;
            const int length = 3 + random.bounded(60);
            for (int index = 0; index < length; ++index)
                words.append(vocabulary()[random.bounded(vocabulary().size())]);
            words.append(QString::number(row));
            const QString text = words.join(QLatin1Char(' '));
            const auto kind = ClipboardItem::Kind::text;
            if (auto run = (*database)->run(
                    QStringLiteral("INSERT INTO items (kind, text, source_app, hash, copied_at, pinned) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                    { SQLiteValue::text(ClipboardItem::rawValue(kind)), SQLiteValue::text(text),
                      SQLiteValue::text(apps[random.bounded(apps.size())]),
                      SQLiteValue::text(ClipboardStore::hash(kind, text, std::nullopt)),
                      SQLiteValue::real(1.7e9 + row), SQLiteValue::integer(row % 1000 == 0 ? 1 : 0) });
                !run)
                return run;
        }
        return {};
    });
    if (!filled)
        qFatal("cannot fill: %s", qPrintable(filled.error().message));
}

ClipboardStore& store()
{
    static std::unique_ptr<ClipboardStore> shared = [] {
        auto opened = ClipboardStore::open(databasePath());
        if (!opened)
            qFatal("cannot open %s", qPrintable(opened.error().message));
        return std::move(*opened);
    }();
    return *shared;
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

void BM_AddNewText(benchmark::State& state)
{
    static int counter = 0;
    for (auto _ : state) {
        auto id = store().add(ClipboardItem::Kind::text, QStringLiteral("fresh copy number %1").arg(++counter),
                              std::nullopt, QStringLiteral("Terminal"), std::nullopt, now());
        benchmark::DoNotOptimize(id);
    }
}

void BM_AddDuplicate(benchmark::State& state)
{
    for (auto _ : state) {
        auto id = store().add(ClipboardItem::Kind::text, duplicateText, std::nullopt, QStringLiteral("Terminal"),
                              std::nullopt, now());
        benchmark::DoNotOptimize(id);
    }
}

void BM_SearchOneWord(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(store().items(oneWord, searchLimit));
}

void BM_SearchTwoWords(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(store().items(twoWords, searchLimit));
}

void BM_SearchRareWord(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(store().items(rareWord, searchLimit));
}

QString sqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString searchSql(const QString& query)
{
    QStringList conditions;
    for (const QString& word : query.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString pattern = sqlText(QLatin1Char('%') + word + QLatin1Char('%'));
        conditions.append(QStringLiteral("(text LIKE %1 OR source_app LIKE %1)").arg(pattern));
    }
    return QStringLiteral("SELECT id, kind, text, image_path, source_app, source_bundle, copied_at, pinned FROM items "
                          "WHERE %1 ORDER BY pinned DESC, copied_at DESC LIMIT %2;\n")
        .arg(conditions.join(QStringLiteral(" AND ")))
        .arg(searchLimit);
}

void copyDatabase(const QString& copy)
{
    QFile::remove(copy);
    if (!QFile::copy(databasePath(), copy))
        qFatal("cannot copy the database");
}

// Seconds the shell takes for `script` on a fresh copy, less its start-up and open.
double shellSeconds(const QString& copy, const QString& script)
{
    const auto run = [&](const QString& input) {
        copyDatabase(copy);
        QProcess shell;
        QElapsedTimer timer;
        timer.start();
        shell.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), QStringLiteral("-bail"), copy });
        shell.write(input.toUtf8());
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
        shell.readAllStandardOutput();
        if (shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
            qFatal("sqlite3 failed: %s", shell.readAllStandardError().constData());
        return static_cast<double>(timer.nsecsElapsed()) / 1e9;
    };
    // The same connection settings as the store, so only the engine work is compared.
    const QString setup = QStringLiteral(".output /dev/null\nPRAGMA busy_timeout=5000;\nPRAGMA synchronous=NORMAL;\n");
    double best = 1e9;
    double baseline = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        baseline = std::min(baseline, run(setup + QStringLiteral("SELECT 1;\n")));
        best = std::min(best, run(setup + script));
    }
    return std::max(0.0, best - baseline);
}

struct ShellResult {
    const char* benchmark;
    double secondsPerOperation;
};

std::vector<ShellResult> runShell()
{
    store().items(QString(), 1); // the shared store exists before the copy is taken
    auto database = SQLiteDatabase::open(databasePath());
    (void)(*database)->execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString copy = workFolder().path() + QStringLiteral("/copy.sqlite");

    constexpr int adds = 500;
    constexpr int searches = 20;
    const double time = 1.7e9;
    QString newRows;
    QString repeats;
    for (int index = 0; index < adds; ++index) {
        const QString text = QStringLiteral("shell copy number %1").arg(index);
        const QString hash = ClipboardStore::hash(ClipboardItem::Kind::text, text, std::nullopt);
        newRows += QStringLiteral("SELECT id FROM items WHERE hash = '%1';\n"
                                  "INSERT INTO items (kind, text, image_path, source_app, source_bundle, hash, "
                                  "copied_at) VALUES ('text', %2, NULL, 'Terminal', NULL, '%1', %3);\n")
                       .arg(hash, sqlText(text))
                       .arg(time + index, 0, 'f', 3);
        const QString duplicateHash = ClipboardStore::hash(ClipboardItem::Kind::text, duplicateText, std::nullopt);
        repeats += QStringLiteral("SELECT id FROM items WHERE hash = '%1';\n"
                                  "UPDATE items SET copied_at = %2, source_app = 'Terminal', source_bundle = NULL "
                                  "WHERE id = 1;\n")
                       .arg(duplicateHash)
                       .arg(time + index, 0, 'f', 3);
    }
    return {
        { "BM_AddNewText", shellSeconds(copy, newRows) / adds },
        { "BM_AddDuplicate", shellSeconds(copy, repeats) / adds },
        { "BM_SearchOneWord", shellSeconds(copy, searchSql(oneWord).repeated(searches)) / searches },
        { "BM_SearchTwoWords", shellSeconds(copy, searchSql(twoWords).repeated(searches)) / searches },
        { "BM_SearchRareWord", shellSeconds(copy, searchSql(rareWord).repeated(searches)) / searches },
    };
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

} // namespace

BENCHMARK(BM_AddNewText);
BENCHMARK(BM_AddDuplicate);
BENCHMARK(BM_SearchOneWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareWord)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    qputenv("XDG_DATA_HOME", workFolder().path().toUtf8());
    benchmark::Initialize(&argc, argv);
    std::printf("filling %d rows...\n", rowCount);
    fillDatabase();

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-20s %14s %14s %8s\n", "operation", "Vantrel", "sqlite3 shell", "ratio");
    for (const ShellResult& shell : runShell()) {
        const auto found = reporter.seconds.find(shell.benchmark);
        if (found == reporter.seconds.end())
            continue;
        std::printf("%-20s %11.3f ms %11.3f ms %8.2f\n", shell.benchmark, found->second * 1e3,
                    shell.secondsPerOperation * 1e3,
                    shell.secondsPerOperation > 0 ? found->second / shell.secondsPerOperation : 0.0);
    }
    std::printf("targets: search under 20 ms, add under 1 ms\n");
    benchmark::Shutdown();
    return 0;
}
