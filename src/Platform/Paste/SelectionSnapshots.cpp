#include "Platform/Paste/SelectionSnapshots.h"

#include "Platform/Clipboard/ClipboardAccess.h"
#include "Platform/Clipboard/X11ClipboardReader.h"
#include "Platform/Paste/Paster.h"
#include "Platform/X11/X11Connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

const QString plainTextType = QStringLiteral("text/plain");
const QString pngType = QStringLiteral("image/png");

// Old text targets whose content the UTF-8 one already carries.
bool isLegacyText(const QString& type)
{
    return type == QLatin1String("TEXT") || type == QLatin1String("COMPOUND_TEXT");
}

bool isMarker(const QString& format)
{
    return format == QLatin1String(ClipboardAccess::ownWriteType)
        || format == QLatin1String(ClipboardAccess::passwordManagerHintType);
}

// Formats with their bytes, or a failure: too large in all, or only empty content where only
// markers may be empty (an owner that answered nothing is not an empty clipboard).
ClipboardSnapshot checked(QList<ClipboardSnapshot::Format> formats, bool offeredContent)
{
    qsizetype total = 0;
    bool anyContent = false;
    for (const auto& [format, bytes] : std::as_const(formats)) {
        total += bytes.size();
        anyContent = anyContent || !bytes.isEmpty();
    }
    if (total > Paster::snapshotByteLimit)
        return ClipboardSnapshot::failure();
    if (!anyContent && offeredContent)
        return ClipboardSnapshot::failure();
    return ClipboardSnapshot::of(std::move(formats));
}

// Whether a window of this process owns the selection now, asked of the X server, never of the
// owner. Qt's own flag lags until it has handled the new owner's SelectionClear, and Qt reads
// another program's selection by waiting on that program.
bool ownedHere(const char* selection)
{
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, X11Connection::atom(selection)), nullptr),
        &std::free);
    if (!reply || reply->owner == XCB_WINDOW_NONE)
        return false;
    // Every window a connection makes has an id from that connection's range.
    const xcb_setup_t* setup = xcb_get_setup(c);
    return (reply->owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

} // namespace

SelectionSnapshots::SelectionSnapshots(QClipboard::Mode mode, std::unique_ptr<X11ClipboardReader> reader,
                                       X11SelectionLimits limits, QObject* parent)
    : QObject(parent)
    , m_mode(mode)
    , m_limits(limits)
    , m_reader(std::move(reader))
{
    if (!m_reader)
        return;
    connect(m_reader.get(), &X11ClipboardReader::selectionChanged, this, &SelectionSnapshots::serve);
    connect(m_reader.get(), &X11ClipboardReader::contentArrived, this, &SelectionSnapshots::serve);
    connect(m_reader.get(), &X11ClipboardReader::synced, this, [this](quint64 id) {
        for (Request& request : m_waiting)
            if (request.id == id)
                request.caughtUp = true;
        serve();
    });
}

SelectionSnapshots::~SelectionSnapshots() = default;

namespace {

QPointer<SelectionSnapshots> g_clipboard;
QPointer<SelectionSnapshots> g_primary;

SelectionSnapshots& installedOr(const QPointer<SelectionSnapshots>& installed, QClipboard::Mode mode)
{
    if (installed)
        return *installed;
    static SelectionSnapshots* local[2] {};
    SelectionSnapshots*& fallback = local[mode == QClipboard::Selection ? 1 : 0];
    if (!fallback)
        fallback = new SelectionSnapshots(mode, nullptr, {}, QCoreApplication::instance());
    return *fallback;
}

} // namespace

SelectionSnapshots& SelectionSnapshots::clipboard()
{
    return installedOr(g_clipboard, QClipboard::Clipboard);
}

SelectionSnapshots& SelectionSnapshots::primary()
{
    return installedOr(g_primary, QClipboard::Selection);
}

SelectionSnapshots& SelectionSnapshots::of(QClipboard::Mode mode)
{
    return mode == QClipboard::Selection ? primary() : clipboard();
}

void SelectionSnapshots::install(SelectionSnapshots* clipboard, SelectionSnapshots* primary)
{
    g_clipboard = clipboard;
    g_primary = primary;
}

bool SelectionSnapshots::isInstalled()
{
    return g_clipboard && g_primary;
}

bool SelectionSnapshots::readsX11() const
{
    return m_reader && m_reader->isRunning();
}

void SelectionSnapshots::snapshot(QObject* context, std::function<void(ClipboardSnapshot)> done)
{
    Request request;
    request.hasContext = context != nullptr;
    request.context = context;
    request.snapshotDone = std::move(done);
    ask(std::move(request));
}

void SelectionSnapshots::text(QObject* context, std::function<void(std::optional<QString>)> done)
{
    Request request;
    request.wantsText = true;
    request.hasContext = context != nullptr;
    request.context = context;
    request.textDone = std::move(done);
    ask(std::move(request));
}

void SelectionSnapshots::ask(Request request)
{
    request.id = ++m_lastRequest;
    if (readsLocally()) {
        answerLocally(request);
        return;
    }
    const quint64 id = request.id;
    m_waiting.append(std::move(request));
    m_reader->sync(id);
    // The reader bounds every read; this only guards against an answer that never comes.
    QTimer::singleShot(m_limits.totalTimeout + requestSlack, this, [this, id] {
        for (qsizetype i = 0; i < m_waiting.size(); ++i) {
            if (m_waiting[i].id != id)
                continue;
            const Request late = m_waiting.takeAt(i);
            answer(late, ClipboardSnapshot::failure(), std::nullopt);
            return;
        }
    });
}

bool SelectionSnapshots::readsLocally() const
{
    if (!readsX11())
        return true;
    // Qt answers for what it owns from its own copy.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !(m_mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard()))
        return false;
    return ownedHere(m_mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD");
}

void SelectionSnapshots::answerLocally(const Request& request) const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || (m_mode == QClipboard::Selection && !clipboard->supportsSelection())) {
        answer(request, ClipboardSnapshot::failure(), std::nullopt);
        return;
    }
    if (request.wantsText) {
        const QString text = clipboard->text(m_mode);
        answer(request, ClipboardSnapshot::failure(), text.isEmpty() ? std::nullopt : std::optional(text));
        return;
    }
    const QMimeData* data = clipboard->mimeData(m_mode);
    if (!data) {
        answer(request, ClipboardSnapshot::failure(), std::nullopt);
        return;
    }
    QList<ClipboardSnapshot::Format> formats;
    bool offeredContent = false;
    for (const QString& format : data->formats()) {
        formats.append({ format, data->data(format) });
        offeredContent = offeredContent || !isMarker(format);
    }
    answer(request, checked(std::move(formats), offeredContent), std::nullopt);
}

bool SelectionSnapshots::tryAnswer(const Request& request)
{
    if (!request.caughtUp)
        return false;
    // The program may have taken the selection itself since.
    if (readsLocally()) {
        answerLocally(request);
        return true;
    }
    if (request.wantsText) {
        const auto text = m_reader->text(itemByteLimit);
        if (!text && m_reader->requestMissing())
            return false;
        answer(request, ClipboardSnapshot::failure(), text ? *text : std::nullopt);
        return true;
    }
    std::optional<ClipboardSnapshot> snapshot = readSnapshot();
    if (!snapshot)
        return false;
    answer(request, std::move(*snapshot), std::nullopt);
    return true;
}

std::optional<ClipboardSnapshot> SelectionSnapshots::readSnapshot()
{
    const auto types = m_reader->types();
    if (!types)
        return ClipboardSnapshot::failure();
    // Image owners offer one picture in many encodings, each made on request; PNG carries it whole.
    const bool offersPng = types->contains(pngType);
    QList<ClipboardSnapshot::Format> formats;
    bool offeredContent = false;
    bool tooLarge = false;
    for (const QString& type : *types) {
        if (isLegacyText(type) || (offersPng && type.startsWith(QLatin1String("image/")) && type != pngType))
            continue;
        offeredContent = offeredContent || !isMarker(type);
        if (type == plainTextType) {
            // Decoded from whichever text target is offered, so it goes back as UTF-8.
            const auto text = m_reader->text(itemByteLimit);
            if (text)
                formats.append({ type, text->value_or(QString()).toUtf8() });
            tooLarge = tooLarge || (!text && text.error() == ClipboardReadError::tooLarge);
            continue;
        }
        const auto bytes = m_reader->data(type, itemByteLimit);
        if (bytes)
            formats.append({ type, *bytes });
        tooLarge = tooLarge || (!bytes && bytes.error() == ClipboardReadError::tooLarge);
    }
    if (m_reader->requestMissing())
        return std::nullopt;
    // A format the owner lists but will not give is left out; one too large to keep fails it all.
    if (tooLarge)
        return ClipboardSnapshot::failure();
    return checked(std::move(formats), offeredContent);
}

void SelectionSnapshots::serve()
{
    QList<Request> waiting = std::exchange(m_waiting, {});
    QList<Request> still;
    for (Request& request : waiting)
        if (!tryAnswer(request))
            still.append(std::move(request));
    m_waiting = still + m_waiting;
}

void SelectionSnapshots::answer(const Request& request, ClipboardSnapshot snapshot, std::optional<QString> text)
{
    // Always later, never inside the call that asked.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [request, snapshot = std::move(snapshot), text = std::move(text)] {
            if (request.hasContext && !request.context)
                return;
            if (request.wantsText) {
                if (request.textDone)
                    request.textDone(text);
            } else if (request.snapshotDone) {
                request.snapshotDone(snapshot);
            }
        },
        Qt::QueuedConnection);
}
