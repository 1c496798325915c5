/*
 * Tests the X11 clipboard reader, and the monitor on top of it, against clipboard owners in
 * separate processes. A test describes an owner in an OwnerSpec; OwnerProcess saves it as JSON in
 * a temporary file and starts this binary again as the disabled child test, which copies through
 * Qt or speaks plain xcb. Reads do not block: readThrough repeats one whenever content arrives
 * until the reader has nothing left to request. An owner prints ready once it has claimed the
 * clipboard and ends when its standard input closes; the xcb one then reports how many bytes it
 * sent incrementally.
 */
#include "LauncherCore/Clipboard/ClipboardStore.h"
#include "LauncherCore/Storage/LauncherPaths.h"
#include "Platform/Clipboard/ClipboardMonitor.h"
#include "Platform/Clipboard/X11ClipboardReader.h"
#include "support/StdinHold.h"
#include "support/TempHome.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

namespace {

using namespace std::chrono_literals;
using Error = ClipboardReadError;

// Names the file with the owner's OwnerSpec: too large for the environment.
constexpr const char* ownerVariable = "VANTREL_TEST_SELECTION_OWNER";
constexpr int waitMs = 5000;
const QByteArray testTarget = "application/x-vantrel-test";

// What the raw X owner below offers and how it behaves.
struct OwnerSpec {
    // With none, even the request for the list of targets is ignored; with targetsOnly that list
    // is sent but requests for content get no reply. The value travels to the child as an integer.
    enum class Answer { all, none, targetsOnly };

    // The order matters to ownSelection, which finds a value by the position of its atom.
    QList<std::pair<QByteArray, QByteArray>> targets;
    bool throughQt = false; // copied with QClipboard, the way a Qt program copies
    Answer answer = Answer::all;
    // The comparison is strict: 0 sends any non-empty value incrementally, while an empty one
    // still goes plainly.
    qsizetype incrAbove = std::numeric_limits<int>::max(); // values larger than this go INCR
    qsizetype chunk = 16 * 1024;
    qint64 announce = -1; // the INCR size announced; -1 for the true size
    // Compared with a count that is 1 after the first chunk, so -1 never matches and the owner
    // lives on.
    int dieAfterChunks = -1;
    int chunkDelayMs = 0;

    // Values are base64 because JSON strings cannot hold arbitrary bytes. A new field has to be
    // added both here and in fromJson, or the child will not see it.
    QByteArray toJson() const
    {
        QJsonArray list;
        for (const auto& [name, bytes] : targets)
            list.append(QJsonArray { QString::fromLatin1(name), QString::fromLatin1(bytes.toBase64()) });
        return QJsonDocument(QJsonObject {
                                 { "targets", list },
                                 { "throughQt", throughQt },
                                 { "answer", int(answer) },
                                 { "incrAbove", qint64(incrAbove) },
                                 { "chunk", qint64(chunk) },
                                 { "announce", announce },
                                 { "dieAfterChunks", dieAfterChunks },
                                 { "chunkDelayMs", chunkDelayMs },
                             })
            .toJson(QJsonDocument::Compact);
    }
    // A key missing from the JSON would read as 0 or false, not as the default in the struct: a
    // lost announce would become 0 instead of -1, for example. This relies on toJson writing all
    // the keys.
    static OwnerSpec fromJson(const QByteArray& json)
    {
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        OwnerSpec spec;
        for (const QJsonValue& entry : object.value("targets").toArray()) {
            const QJsonArray pair = entry.toArray();
            spec.targets.append({ pair.at(0).toString().toLatin1(), QByteArray::fromBase64(pair.at(1).toString().toLatin1()) });
        }
        spec.throughQt = object.value("throughQt").toBool();
        spec.answer = Answer(object.value("answer").toInt());
        spec.incrAbove = object.value("incrAbove").toInteger();
        spec.chunk = object.value("chunk").toInteger();
        spec.announce = object.value("announce").toInteger();
        spec.dieAfterChunks = object.value("dieAfterChunks").toInt();
        spec.chunkDelayMs = object.value("chunkDelayMs").toInt();
        return spec;
    }
};

// Waits for the server's reply, and creates the atom if it does not exist yet because
// only_if_exists is false. A failed request yields XCB_NONE.
xcb_atom_t intern(xcb_connection_t* c, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, name.size(), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Tells the requestor that its answer is ready in the given property, or that the request is
// refused when that is XCB_NONE. Call it after the property has been written, since the requestor
// may read as soon as the event arrives. The other fields are copied from the request so that the
// requestor can match the two.
void notifyRequestor(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    xcb_selection_notify_event_t event {};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// A selection owner written against the bare protocol, so the tests decide exactly how it
// answers: plainly, incrementally with any announced size, slowly, never, or dying mid-way.
// Prints "ready", then "sent <bytes>" when its standard input closes.
void ownSelection(const OwnerSpec& spec)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t window = xcb_generate_id(c);
    // An input-only window that is never mapped: it exists to own the selection and to receive the
    // requests for it.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targetsAtom = intern(c, "TARGETS");
    const xcb_atom_t incr = intern(c, "INCR");
    // TARGETS takes the first place, so the atom of spec.targets[i] is at i + 1.
    QList<xcb_atom_t> offered { targetsAtom };
    for (const auto& target : spec.targets)
        offered.append(intern(c, target.first));

    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // Asking the server who owns the clipboard both verifies the claim and makes sure it has been
    // processed before ready is printed.
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    ASSERT_TRUE(owner && owner->owner == window);
    std::free(owner);
    std::printf("ready\n");
    // Standard output is a pipe here and therefore buffered; without the flush the parent would
    // wait in vain for ready.
    std::fflush(stdout);

    // One incremental transfer in progress, identified by the requestor's window and the property
    // that carries the chunks. The offset counts the bytes already written.
    struct Incremental {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        QByteArray data;
        qsizetype offset = 0;
    };
    QList<Incremental> transfers;
    qsizetype bytesSent = 0;
    int chunksSent = 0;

    for (;;) {
        // Events that came in with a reply are already queued: handle them before sleeping.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit only marks events that a client sent with SendEvent, so it is masked off
            // before the type is compared.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST && spec.answer != OwnerSpec::Answer::none) {
                const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                // A requestor may leave the property unset; the convention is then to use the
                // target atom as the property name.
                const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
                // The first offered value gives 0. TARGETS gives -1 and an unknown target -2,
                // since indexOf returns -1 for it; TARGETS is handled first, so a negative index
                // further down means a refusal.
                const qsizetype index = offered.indexOf(request.target) - 1;
                if (request.target == targetsAtom) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                        offered.size(), offered.constData());
                    notifyRequestor(c, request, property);
                } else if (spec.answer == OwnerSpec::Answer::targetsOnly) {
                    // The content request goes unanswered.
                } else if (index < 0) {
                    notifyRequestor(c, request, XCB_NONE);
                } else if (spec.targets[index].second.size() > spec.incrAbove) {
                    const QByteArray& data = spec.targets[index].second;
                    // The requestor asks for chunks by deleting the property, so those events are
                    // selected on its window before the INCR property is written. Doing it
                    // afterwards could miss the first deletion and stall the transfer. Event masks
                    // are kept per client, so the requestor's own selection is untouched.
                    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &events);
                    const std::uint32_t announced = std::uint32_t(spec.announce >= 0 ? spec.announce : data.size());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &announced);
                    transfers.append({ request.requestor, property, request.target, data });
                    notifyRequestor(c, request, property);
                } else {
                    const QByteArray& data = spec.targets[index].second;
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                        data.size(), data.constData());
                    notifyRequestor(c, request, property);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                for (qsizetype i = 0; i < transfers.size(); ++i) {
                    Incremental& transfer = transfers[i];
                    // Writing a chunk raises a property event too, with the state for a new value;
                    // only a deletion by the requestor asks for more.
                    if (notify->state != XCB_PROPERTY_DELETE || notify->window != transfer.requestor
                        || notify->atom != transfer.property)
                        continue;
                    if (spec.chunkDelayMs > 0)
                        ::usleep(spec.chunkDelayMs * 1000);
                    // Once all data is out this is 0, and the resulting empty write is how INCR
                    // signals the end. 80 KiB in chunks of 16 KiB takes five writes with data and
                    // a sixth without.
                    const qsizetype size = std::min(spec.chunk, transfer.data.size() - transfer.offset);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, transfer.type,
                                        8, size, transfer.data.constData() + transfer.offset);
                    xcb_flush(c);
                    transfer.offset += size;
                    bytesSent += size;
                    if (size == 0) {
                        // The transfer is dropped only after the empty write, which does not count
                        // as a chunk.
                        transfers.removeAt(i);
                    } else if (++chunksSent == spec.dieAfterChunks) {
                        // Leaves at once, without a "sent" line. The last chunk was flushed above,
                        // and the server destroys the window when the connection closes, so the
                        // clipboard loses its owner in mid-transfer.
                        std::_Exit(0);
                    }
                    // One deletion moves one transfer forward by one chunk. Leaving the loop also
                    // avoids going on with an index that removeAt may have shifted.
                    break;
                }
            }
            std::free(event);
        }
        // Sleeps without a time limit until the X server or standard input has something, so a
        // silent owner uses no processor time.
        pollfd fds[2] = { { xcb_get_file_descriptor(c), POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
        ::poll(fds, 2, -1);
        if (fds[1].revents) {
            char byte;
            // Zero means end of input, which the parent causes by closing its end; a byte that
            // does arrive is ignored.
            if (::read(STDIN_FILENO, &byte, 1) <= 0)
                break;
        }
    }
    std::printf("sent %lld\n", static_cast<long long>(bytesSent));
    std::fflush(stdout);
    xcb_disconnect(c);
}

void copyThroughQt(const OwnerSpec& spec)
{
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : spec.targets)
        data->setData(QString::fromLatin1(format), bytes);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QCoreApplication::processEvents();
    announceReadyAndHoldUntilStdinCloses();
}

// Run only as the child of the tests below.
TEST(X11SelectionOwnerChild, DISABLED_Own)
{
    // The variable holds the path of the file with the OwnerSpec, not the OwnerSpec itself.
    QFile file(QString::fromLocal8Bit(qgetenv(ownerVariable)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const OwnerSpec spec = OwnerSpec::fromJson(file.readAll());
    if (spec.throughQt)
        copyThroughQt(spec);
    else
        ownSelection(spec);
}

// Another process owning the clipboard while it lives: this binary run again as one of the owners.
class OwnerProcess {
public:
    // Returns once the child owns the clipboard, or after about waitMs. If the file cannot be
    // written no child is started, and ready() stays false. This wait does not run the event loop,
    // so timers and clipboard events of this process are handled only later, when a test waits.
    explicit OwnerProcess(const OwnerSpec& spec)
    {
        // The child opens the file by name while it is still open here, so the contents must be
        // flushed first.
        if (!m_spec.open() || m_spec.write(spec.toJson()) < 0 || !m_spec.flush())
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ownerVariable), m_spec.fileName());
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(),
                        { "--gtest_also_run_disabled_tests", "--gtest_filter=X11SelectionOwnerChild.DISABLED_Own" });
        m_process.waitForStarted();
        for (int waited = 0; !m_output.contains("ready\n") && waited < waitMs; waited += 20) {
            m_process.waitForReadyRead(20);
            m_output += m_process.readAllStandardOutput();
        }
        m_ready = m_output.contains("ready\n");
    }
    ~OwnerProcess() { finish(); }

    bool ready() const { return m_ready; }

    // Ends the owner and returns what it printed after "ready".
    QByteArray finish()
    {
        // The check lets a test call finish() for the output and the destructor call it again
        // without harm.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(waitMs))
                m_process.kill();
        }
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }

private:
    QTemporaryFile m_spec;
    QProcess m_process;
    QByteArray m_output;
    bool m_ready = false;
};

// Returns -1 if the line is absent or its number does not parse, as when the owner died. In
// "ready\nsent 81920\n" the match is at 5, the digits start at 5 + 6 = 11 and the next line break
// is at 16, which leaves 16 - 5 - 6 = 5 characters.
qsizetype bytesSent(const QByteArray& output)
{
    // The test framework's own lines follow.
    const qsizetype at = output.lastIndexOf("\nsent ");
    bool ok = false;
    const qsizetype sent = output.mid(at + 6, output.indexOf('\n', at + 1) - at - 6).toLongLong(&ok);
    return at >= 0 && ok ? sent : -1;
}

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Letters only, so the data also serves as text. The i / 251 term shifts the 26-letter cycle
    // as it goes on: index 0 gives 'a', 1 gives 'h' and 251 gives 'q'. Chunks that were swapped or
    // repeated would therefore show up in a comparison.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Asks `read` until every read it needs has arrived, the way the clipboard monitor does: again
// from the arrival signal itself, so no later change can slip in between.
template <typename Result>
Result readThrough(X11ClipboardReader& reader, const std::function<Result()>& read)
{
    // The first read may fail merely because its content has not been fetched; requestMissing()
    // then asks for it and returns true while there is something to wait for.
    Result result = read();
    if (!reader.requestMissing())
        return result;
    QEventLoop loop;
    bool complete = false;
    // Using the loop as context ends the connection together with the locals that the lambda
    // refers to. One arrival may reveal a further read, so the loop goes on until nothing is
    // missing.
    QObject::connect(&reader, &X11ClipboardReader::contentArrived, &loop, [&] {
        result = read();
        if (!reader.requestMissing()) {
            complete = true;
            loop.quit();
        }
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Separates a finished read from a loop stopped by the timer; in the latter case the last
    // result is still returned.
    EXPECT_TRUE(complete) << "the reads never arrived";
    return result;
}

class X11ClipboardReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // A reader with its own limits; it sees only changes made after this.
    void makeReader(X11SelectionLimits limits)
    {
        reader = std::make_unique<X11ClipboardReader>(limits);
        ASSERT_TRUE(reader->isRunning());
        changes = std::make_unique<QSignalSpy>(reader.get(), &X11ClipboardReader::selectionChanged);
    }

    // The previous owner lives until the next has taken the clipboard, as when a user copies in
    // one program after another.
    bool copy(std::unique_ptr<OwnerProcess> next)
    {
        const bool ready = next->ready();
        // The old owner is ended by this assignment, after the new one has been waited for in its
        // constructor.
        owner = std::move(next);
        return ready;
    }

    bool nextChange()
    {
        // Does not consume the signal, so a test that copies again must clear changes first or it
        // would see the old one.
        return !changes->isEmpty() || changes->wait(waitMs);
    }

    // Waits past the empty clipboard a finished owner leaves until a change offers `target`.
    // The caller clears `changes` before the copy.
    bool changeOffering(const QByteArray& target)
    {
        for (;;) {
            if (changes->isEmpty() && !changes->wait(waitMs))
                return false;
            // One look at the current types settles all signals received so far; if the target is
            // not among them, only a fresh signal is worth another look.
            changes->clear();
            const auto types = reader->types();
            if (types && types->contains(QString::fromLatin1(target)))
                return true;
        }
    }

    std::expected<QByteArray, Error> readTarget(const QByteArray& target, qsizetype maxBytes)
    {
        return readThrough<std::expected<QByteArray, Error>>(
            *reader, [&] { return reader->data(QString::fromLatin1(target), maxBytes); });
    }

    // The reader outlives the spy that watches it, and the owner process is ended before both.
    std::unique_ptr<X11ClipboardReader> reader;
    std::unique_ptr<QSignalSpy> changes;
    std::unique_ptr<OwnerProcess> owner;
};

TEST_F(X11ClipboardReaderTest, QtCopiesAreReadAsOffered)
{
    makeReader({});
    const QByteArray png = pngBytes(4, 3);
    // Far above what fits in one request, so Qt hands it over incrementally.
    const QByteArray longText = pattern(1024 * 1024);
    OwnerSpec qtCopy { { { "text/uri-list", "file:///tmp/a%20b.txt\r\nhttps://example.org/\r\n" },
                         { "image/png", png },
                         { "text/plain", longText } } };
    qtCopy.throughQt = true;
    ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(qtCopy)));
    ASSERT_TRUE(nextChange());

    const auto types = reader->types();
    ASSERT_TRUE(types);
    for (const char* type : { "text/uri-list", "image/png", "text/plain" })
        EXPECT_TRUE(types->contains(QString::fromLatin1(type))) << type;
    // TARGETS belongs to the protocol and is no format the user copied, so the reader must filter
    // it out.
    EXPECT_FALSE(types->contains(QStringLiteral("TARGETS")));

    const auto files = readThrough<std::expected<QList<QUrl>, Error>>(*reader, [&] { return reader->fileURLs(1024); });
    ASSERT_TRUE(files);
    // Of the two offered URIs only the local file is expected back, with %20 decoded to a space.
    EXPECT_EQ(*files, QList<QUrl> { QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt")) });

    const auto image = readThrough<std::expected<std::optional<ClipboardImage>, Error>>(
        *reader, [&] { return reader->image(1024 * 1024); });
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->png, png);
    EXPECT_EQ((*image)->size, QSize(4, 3));

    const auto text = readThrough<std::expected<std::optional<QString>, Error>>(
        *reader, [&] { return reader->text(2 * longText.size()); });
    ASSERT_TRUE(text && *text);
    EXPECT_EQ((*text)->toLatin1(), longText);
    // Below the size already read, the same text is too large without asking the owner again.
    EXPECT_EQ(reader->text(longText.size() - 1), std::unexpected(Error::tooLarge));
    // The refusal above must come from what is already known, leaving no request behind.
    EXPECT_FALSE(reader->requestMissing());
}

TEST_F(X11ClipboardReaderTest, TextTargetsOfOtherProgramsAreText)
{
    // The X11 names UTF8_STRING and STRING have to appear as text/plain, while a MIME type with a
    // charset keeps its name. STRING is Latin-1, where the single byte E9 is é. The last case
    // passes its length explicitly so that the closing null byte is really sent; the reader has to
    // drop it.
    const struct {
        const char* name;
        QByteArray target;
        QByteArray bytes;
        QString type;
        QString text;
    } cases[] = {
        { "utf-8 string", "UTF8_STRING", "na\xC3\xAFve \xE2\x80\x93 \xE2\x9C\x93", "text/plain", QStringLiteral(u"naïve – ✓") },
        { "latin-1 string", "STRING", "caf\xE9", "text/plain", QStringLiteral(u"café") },
        { "mime text", "text/plain;charset=utf-8", "\xC3\xA9t\xC3\xA9", "text/plain;charset=utf-8", QStringLiteral(u"été") },
        { "terminated", "UTF8_STRING", QByteArray("end\0", 4), "text/plain", QStringLiteral("end") },
    };
    makeReader({});
    for (const auto& test : cases) {
        changes->clear();
        ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(OwnerSpec { { { test.target, test.bytes } } }))) << test.name;
        ASSERT_TRUE(nextChange()) << test.name;
        const auto types = reader->types();
        ASSERT_TRUE(types) << test.name;
        EXPECT_EQ(*types, QStringList { test.type }) << test.name;
        const auto text = readThrough<std::expected<std::optional<QString>, Error>>(
            *reader, [&] { return reader->text(1024); });
        ASSERT_TRUE(text && *text) << test.name;
        EXPECT_EQ(**text, test.text) << test.name;
    }
}

TEST_F(X11ClipboardReaderTest, IncrementalTransfersStopAtTheCap)
{
    // The owner may overshoot the cap by less than one chunk: six chunks of 16 KiB are 98304
    // bytes, still below 102400, and the seventh brings 114688, within cap + chunk. A size
    // announced above the cap has to be refused before any chunk is sent.
    constexpr qsizetype cap = 100 * 1024;
    constexpr qsizetype chunk = 16 * 1024;
    const struct {
        const char* name;
        qsizetype size;
        qint64 announce;
        bool whole;
        // How much the owner got to send: the transfer stops as soon as it is too large.
        qsizetype sentAtLeast;
        qsizetype sentAtMost;
    } cases[] = {
        { "under the cap", 80 * 1024, -1, true, 80 * 1024, 80 * 1024 },
        { "exactly the cap", cap, -1, true, cap, cap },
        { "announced above the cap", 3 * cap, -1, false, 0, 0 },
        { "announced small, grows past the cap", 3 * cap, 1024, false, cap, cap + chunk },
        { "announced nothing, grows past the cap", 3 * cap, 0, false, cap, cap + chunk },
    };
    makeReader({});
    for (const auto& test : cases) {
        const QByteArray data = pattern(test.size);
        OwnerSpec spec { { { testTarget, data } } };
        // Sends even the smallest of these values incrementally, as all of them are non-empty.
        spec.incrAbove = 0;
        spec.chunk = chunk;
        spec.announce = test.announce;
        changes->clear();
        ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(spec))) << test.name;
        // The previous round ended its owner with finish(), and the change to an empty clipboard
        // may still be on its way. Waiting for the target avoids mistaking that change for this
        // copy.
        ASSERT_TRUE(changeOffering(testTarget)) << test.name;

        const auto read = readTarget(testTarget, cap);
        if (test.whole)
            EXPECT_EQ(read, data) << test.name;
        else
            EXPECT_EQ(read, std::unexpected(Error::tooLarge)) << test.name;
        // The owner prints its count only once its input closes, so it has to be finished before
        // the number can be read.
        const qsizetype sent = bytesSent(owner->finish());
        EXPECT_GE(sent, test.sentAtLeast) << test.name;
        EXPECT_LE(sent, test.sentAtMost) << test.name;
    }
}

TEST_F(X11ClipboardReaderTest, SilentOwnerIsUnavailableWhileTheGuiThreadRuns)
{
    constexpr auto step = 600ms;
    // The first limit is for a single step, the second for a whole transfer; only the first can
    // run out here.
    makeReader({ step, 10s });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    QElapsedTimer sinceCopy;
    sinceCopy.start();
    OwnerSpec silent { { { "UTF8_STRING", "never handed over" } } };
    silent.answer = OwnerSpec::Answer::none;
    ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(silent)));
    // Ticks are measured from this point because starting the owner blocks this thread and its
    // timer.
    QElapsedTimer sinceReady;
    sinceReady.start();
    ASSERT_TRUE(nextChange());
    const qint64 waited = sinceCopy.elapsed();

    EXPECT_EQ(reader->types(), std::unexpected(Error::unavailable));
    EXPECT_EQ(reader->text(1024), std::unexpected(Error::unavailable));
    EXPECT_FALSE(reader->requestMissing()) << "a change whose targets failed asks the owner nothing more";
    // The change is announced only after the request for targets has timed out, so nearly one step
    // must have passed. The 50 ms are tolerance; the measured time also includes the start of the
    // owner.
    EXPECT_GE(waited, step.count() - 50);
    EXPECT_LT(waited, 3 * step.count());
    // The GUI thread went on with its events all along.
    EXPECT_GT(ticks, sinceReady.elapsed() / 10 / 4);

    // The next copy is read as usual.
    changes->clear();
    ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(OwnerSpec { { { "UTF8_STRING", "answered" } } })));
    ASSERT_TRUE(nextChange());
    const auto text = readThrough<std::expected<std::optional<QString>, Error>>(*reader, [&] { return reader->text(1024); });
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text, QStringLiteral("answered"));
}

TEST_F(X11ClipboardReaderTest, OwnersThatStopAnsweringAreUnavailable)
{
    constexpr auto step = 500ms;
    OwnerSpec targetsOnly { { { "UTF8_STRING", "listed, never sent" }, { testTarget, "also never sent" } } };
    targetsOnly.answer = OwnerSpec::Answer::targetsOnly;
    // 64 KiB in chunks of 4 KiB makes 16 chunks, or 2400 ms at 150 ms each. That is twice the
    // total limit of 1200 ms, though no chunk comes near the step limit of 500 ms.
    OwnerSpec slow { { { testTarget, pattern(64 * 1024) } } };
    slow.incrAbove = 0;
    slow.chunk = 4 * 1024;
    slow.chunkDelayMs = 150; // each step in time, the whole far too slow
    OwnerSpec dying { { { testTarget, pattern(64 * 1024) } } };
    dying.incrAbove = 0;
    dying.chunk = 4 * 1024;
    dying.dieAfterChunks = 2;

    // The first two bounds are the limit that should run out plus a second of slack. The third
    // lies below the step limit, so it cannot be met by waiting for a time-out.
    const struct {
        const char* name;
        OwnerSpec spec;
        qint64 atMostMs;
    } cases[] = {
        { "content never sent", targetsOnly, 500 + 1000 },
        { "chunks slower than the total wait", slow, 1200 + 1000 },
        // Its going is seen at once, before a step could time out.
        { "owner dies mid-transfer", dying, 400 },
    };
    makeReader({ step, 1200ms });
    for (const auto& test : cases) {
        changes->clear();
        ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(test.spec))) << test.name;
        ASSERT_TRUE(nextChange()) << test.name;
        // The targets must have been read properly, so that the failure measured next comes from
        // the content.
        ASSERT_TRUE(reader->types()) << test.name;

        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(readTarget(testTarget, 1024 * 1024), std::unexpected(Error::unavailable)) << test.name;
        EXPECT_LT(elapsed.elapsed(), test.atMostMs) << test.name;
    }

    // The clipboard the dead owner left behind is empty, which is not a failure.
    while (changes->count() < 2 && changes->wait(waitMs)) {
    }
    // The dying owner causes two changes, its copy and its disappearance. The second has to give
    // an empty list of types, not an error.
    EXPECT_EQ(reader->types(), QStringList());
}

TEST_F(X11ClipboardReaderTest, AfterATimeOutTheRestOfThatChangeIsNotWaitedFor)
{
    OwnerSpec targetsOnly { { { "UTF8_STRING", "never sent" }, { testTarget, "never sent either" } } };
    targetsOnly.answer = OwnerSpec::Answer::targetsOnly;
    makeReader({ 400ms, 10s });
    ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(targetsOnly)));
    ASSERT_TRUE(nextChange());

    EXPECT_EQ(readTarget(testTarget, 1024), std::unexpected(Error::unavailable));
    QElapsedTimer elapsed;
    elapsed.start();
    const auto text = readThrough<std::expected<std::optional<QString>, Error>>(*reader, [&] { return reader->text(1024); });
    EXPECT_EQ(text, std::unexpected(Error::unavailable));
    // Less than the 400 ms of one step, so the second read cannot have waited for a time-out of
    // its own.
    EXPECT_LT(elapsed.elapsed(), 200);
}

TEST_F(X11ClipboardReaderTest, MonitorRecordsNothingForASilentOwnerAndGoesOn)
{
    TempHome home;
    auto opened = ClipboardStore::open(LauncherPaths::file(QStringLiteral("clipboard.sqlite")));
    ASSERT_TRUE(opened);
    auto store = std::move(*opened);
    auto x11 = std::make_unique<X11ClipboardReader>(X11SelectionLimits { 400ms, 10s });
    ASSERT_TRUE(x11->isRunning());
    // Declared after the store it refers to, so it is destroyed first. It owns a reader of its
    // own; the one in the fixture is not used here.
    ClipboardMonitor monitor(
        *store, [] { return ClipboardRecorderSettings { true, {}, ClipboardRetention() }; },
        [] { return ClipboardSource { QStringLiteral("Copier"), QStringLiteral("org.example.Copier"), {} }; },
        std::move(x11));
    QSignalSpy handled(&monitor, &ClipboardMonitor::changeHandled);
    monitor.start();
    const auto nextOutcome = [&]() -> std::optional<ClipboardRecorder::Outcome> {
        // Looks for a signal already received before waiting, because wait() only notices new
        // ones.
        if (handled.isEmpty() && !handled.wait(waitMs))
            return std::nullopt;
        return handled.takeFirst().at(0).value<ClipboardRecorder::Outcome>();
    };

    OwnerSpec silent { { { "UTF8_STRING", "never handed over" } } };
    silent.answer = OwnerSpec::Answer::none;
    ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(silent)));
    EXPECT_EQ(nextOutcome(), ClipboardRecorder::Outcome::unreadable);

    // Text and image offered in one copy must give a single item, the text, as the list below
    // shows.
    OwnerSpec answering { { { "UTF8_STRING", "ok" }, { "image/png", pngBytes(2, 2) } } };
    ASSERT_TRUE(copy(std::make_unique<OwnerProcess>(answering)));
    EXPECT_EQ(nextOutcome(), ClipboardRecorder::Outcome::recorded);

    QStringList texts;
    for (const ClipboardItem& item : store->items(QString(), 10))
        texts.append(item.text);
    EXPECT_EQ(texts, QStringList { QStringLiteral("ok") });
    // Two copies, two outcomes: the silent owner must not have been reported a second time.
    EXPECT_TRUE(handled.isEmpty());
}

} // namespace
