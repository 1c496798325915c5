/*
 * Watches one X selection over its own xcb connection and reads its content on a worker thread, so
 * that a slow owner holds up nobody else. An owner change starts a new generation, whose targets
 * are fetched and reported first; queued content requests are then served against that generation,
 * and a newer owner interrupts whatever is being read. Other threads reach the worker through a
 * mutex-guarded queue and an eventfd that wakes its poll, while results leave through the
 * callbacks. Every wait on the selection's owner goes through waitFor(), with a limit per step and
 * a total limit per generation.
 */
#include "Platform/Clipboard/X11SelectionReader.h"

#include <QHash>
#include <QLoggingCategory>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

Q_LOGGING_CATEGORY(lcSelectionReader, "com.vantrel.launcher.clipboard.x11")

namespace {

using Clock = std::chrono::steady_clock;

// Replies and events from xcb are allocated with malloc, so the default `delete` would be wrong
// for them.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;
using Event = Reply<xcb_generic_event_t>;

// Besides a new owner, the loss of the owner's window or connection is watched, so that a program
// exiting with the selection is noticed too.
constexpr std::uint32_t ownerEvents = XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
    | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE;

std::uint8_t eventType(const xcb_generic_event_t* event)
{
    // The top bit marks events sent by another client. Owners deliver SelectionNotify that way, so
    // its type 31 arrives as 159 and has to be masked back to 31 to be recognised.
    return event->response_type & 0x7f;
}

// GetProperty counts in 32-bit units; asking one unit beyond the cap shows whether a value is above it.
std::uint32_t unitsFor(qsizetype maxBytes)
{
    // A cap of 8 bytes gives 8 / 4 + 1 = 3 units, or 12 bytes, so a 12-byte value shows up as too
    // large. The lower bound keeps a cap of 0 able to see that something is there, and the upper
    // one keeps the byte count within 32 bits.
    return std::uint32_t(std::clamp<qsizetype>(maxBytes / 4 + 1, 1, 0x3fffffff));
}

// A window of our own for one transfer. Destroying it afterwards means an owner still writing
// chunks of an abandoned transfer can never reach the next one.
class TransferWindow {
public:
    TransferWindow(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection)
        , id(xcb_generate_id(connection))
    {
        // Property events are needed by incremental(), which learns of each new chunk through
        // them.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, id, root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    ~TransferWindow()
    {
        xcb_destroy_window(m_connection, id);
        // Flushed at once, because the worker may go to sleep next and would leave the request in
        // the buffer. It also carries out the property deletion that ends a plain transfer.
        xcb_flush(m_connection);
    }
    TransferWindow(const TransferWindow&) = delete;
    TransferWindow& operator=(const TransferWindow&) = delete;

private:
    xcb_connection_t* m_connection;

public:
    const xcb_window_t id;
};

} // namespace

class X11SelectionReader::Worker {
public:
    Worker(Callbacks callbacks, Limits limits, const X11SelectionSource& source);
    ~Worker();

    bool connected() const { return m_connection != nullptr; }
    bool isRunning() const { return m_running; }
    // Called before the thread exists, so requests made right after construction are queued
    // instead of refused.
    void start() { m_running = true; }
    void run();
    void stop();
    void enqueue(std::uint64_t generation, const QByteArray& target, qsizetype maxBytes);
    void enqueueSync(std::uint64_t token);

private:
    struct Request {
        std::uint64_t generation;
        QByteArray target;
        qsizetype maxBytes;
        // Set for a sync, which then ignores the other fields. Sharing the queue with reads keeps
        // both kinds in the order they were asked for.
        std::optional<std::uint64_t> syncToken = std::nullopt;
    };
    struct Change {
        xcb_window_t owner;
        xcb_timestamp_t time;
    };
    // State for one owner change. `waited` adds up the time spent on all its transfers, and
    // `failed` is set once the owner has run out of time, after which serve() asks it for nothing
    // more.
    struct Generation {
        std::uint64_t id = 0;
        xcb_window_t owner = XCB_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        Clock::duration waited {};
        bool failed = false;
    };
    // Why a wait ended early. `none` along with an error in the transfer means that the owner
    // answered but refused, or that its value was unusable or too large.
    enum class Interruption { none, timedOut, superseded, stopped, broken };
    struct Transfer {
        std::expected<QByteArray, ClipboardReadError> bytes;
        Interruption interruption = Interruption::none;
    };
    using Wanted = std::function<bool(const xcb_generic_event_t*)>;

    void begin(const Change& change);
    void serve(const Request& request);
    void catchUp(std::uint64_t token);
    Transfer convert(xcb_atom_t target, qsizetype maxBytes);
    Transfer transfer(xcb_atom_t target, qsizetype maxBytes, Clock::time_point budgetEnd);
    Transfer incremental(const TransferWindow& window, xcb_atom_t property, std::uint32_t announced,
                         qsizetype maxBytes, Clock::time_point budgetEnd);
    Event waitFor(Clock::time_point deadline, const Wanted& wanted, Interruption& why, bool wakeOnRequest = false);
    void collectChanges();
    std::optional<Change> ownerChange(const xcb_generic_event_t* event) const;
    Reply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t property, bool remove,
                                             qsizetype maxBytes);
    QList<QByteArray> atomNames(const QByteArray& atoms);
    xcb_atom_t existingAtom(const QByteArray& name);
    xcb_atom_t internAtom(const char* name);
    std::optional<Request> takeRequest();
    bool hasRequest();

    Callbacks m_callbacks;
    Limits m_limits;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_watchWindow = XCB_NONE;
    std::uint8_t m_xfixesEvent = 0;
    xcb_atom_t m_selectionAtom = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_property = XCB_NONE;
    int m_wake = -1;

    // Atomic so it can be read without the lock from isRunning(), but enqueueing and shutting down
    // look at it or clear it under `m_mutex`, which is what keeps a request from being lost
    // between them.
    std::atomic<bool> m_running = false;
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::deque<Request> m_requests;

    // Only the worker thread touches these.
    Generation m_generation;
    std::optional<Change> m_change;
    // The two maps are filled together and outlive a generation, so a target name seen once costs
    // no further round trip in either direction.
    QHash<xcb_atom_t, QByteArray> m_names;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

X11SelectionReader::Worker::Worker(Callbacks callbacks, Limits limits, const X11SelectionSource& source)
    : m_callbacks(std::move(callbacks))
    , m_limits(limits)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // Even a failed xcb_connect returns an object, which has to be released. `m_connection` stays
    // null, and connected() then keeps the thread from being started.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    // This reply belongs to the connection and must not be freed, unlike the ones held in Reply.
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    Reply<xcb_xfixes_query_version_reply_t> version;
    // XFixes expects a client to negotiate the version before using its other requests.
    if (xfixes && xfixes->present)
        version.reset(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 1, 0), nullptr));
    if (!version) {
        qCWarning(lcSelectionReader) << "Vantrel: the X server lacks XFixes; clipboard changes are read through Qt";
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_xfixesEvent = xfixes->first_event;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the screen that the display name selected, as the setup data lists the screens in
    // order.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;

    m_selectionAtom = internAtom(source.selection.constData());
    m_targets = internAtom("TARGETS");
    m_incr = internAtom("INCR");
    m_property = internAtom("VANTREL_SELECTION");

    m_watchWindow = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_watchWindow, m_root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Checked, so a change made right after construction is already seen.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_xfixes_select_selection_input_checked(connection, m_watchWindow, m_selectionAtom, ownerEvents)));
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without the subscription changes would go unseen, and without the eventfd a sleeping worker
    // couldn't be woken, so either failure counts as having no connection.
    if (error || m_wake < 0) {
        xcb_disconnect(connection);
        m_connection = nullptr;
        return;
    }
    // Asked after the subscription is in place: an owner change between the two steps still
    // arrives as an event instead of falling into a gap.
    if (source.readCurrentOwner) {
        // The owner already there counts as the first change; a later one read meanwhile supersedes it.
        Reply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selectionAtom), nullptr));
        // The server does not say when this owner took the selection, so the current time stands
        // in for the timestamp. The change is left for run() to pick up on the worker thread.
        m_change = Change { owner ? owner->owner : xcb_window_t(XCB_NONE), XCB_CURRENT_TIME };
    }
}

X11SelectionReader::Worker::~Worker()
{
    // The thread must have been joined by now, as it uses both the connection and the eventfd.
    if (m_connection)
        xcb_disconnect(m_connection);
    if (m_wake >= 0)
        ::close(m_wake);
}

xcb_atom_t X11SelectionReader::Worker::internAtom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, false, std::strlen(name), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

void X11SelectionReader::Worker::stop()
{
    // The flag is set before the wake-up, so a worker roused by the write finds it. The eventfd
    // stays readable until it is read, so a write made just before poll() is not lost either.
    m_stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

void X11SelectionReader::Worker::enqueue(std::uint64_t generation, const QByteArray& target, qsizetype maxBytes)
{
    {
        // Checking `m_running` and pushing happen under one lock. Either the request gets in
        // before run() clears the flag and is drained there, or the flag is seen cleared and the
        // caller is answered below, on its own thread.
        std::unique_lock lock(m_mutex);
        if (m_running) {
            m_requests.push_back({ generation, target, maxBytes });
            lock.unlock();
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
            return;
        }
    }
    m_callbacks.contentRead({ generation, target, maxBytes, std::unexpected(ClipboardReadError::unavailable) });
}

void X11SelectionReader::Worker::enqueueSync(std::uint64_t token)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_running) {
            m_requests.push_back({ 0, QByteArray(), 0, token });
            lock.unlock();
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
            return;
        }
    }
    m_callbacks.synced(token);
}

std::optional<X11SelectionReader::Worker::Request> X11SelectionReader::Worker::takeRequest()
{
    std::lock_guard lock(m_mutex);
    if (m_requests.empty())
        return std::nullopt;
    Request request = std::move(m_requests.front());
    m_requests.pop_front();
    return request;
}

bool X11SelectionReader::Worker::hasRequest()
{
    std::lock_guard lock(m_mutex);
    return !m_requests.empty();
}

void X11SelectionReader::Worker::run()
{
    while (!m_stopping) {
        if (m_change) {
            // Changes go ahead of requests, so a request for the previous owner meets a newer
            // generation and is turned down instead of being read from the wrong one.
            collectChanges();
            // Emptied before begin() runs, since a change arriving during that read is stored in
            // the same field and must survive for the next turn.
            begin(*std::exchange(m_change, std::nullopt));
            continue;
        }
        if (const auto request = takeRequest()) {
            if (request->syncToken)
                catchUp(*request->syncToken);
            else
                serve(*request);
            continue;
        }
        Interruption why = Interruption::none;
        // Idle wait without a deadline. A change ends it by filling `m_change`, a request through
        // the queue check, and stop() through the flag.
        waitFor(Clock::time_point::max(), nullptr, why, true);
        if (why == Interruption::broken) {
            qCWarning(lcSelectionReader) << "Vantrel: lost the X connection for reading the clipboard";
            break;
        }
    }
    {
        // Cleared under the lock, so no request can be added after the drain below has begun.
        std::lock_guard lock(m_mutex);
        m_running = false;
    }
    // On a requested stop the receiver is being torn down, so queued requests are dropped without
    // a callback.
    if (m_stopping)
        return;
    // Nothing will be read any more; whoever asked still gets an answer.
    while (const auto request = takeRequest()) {
        if (request->syncToken)
            m_callbacks.synced(*request->syncToken);
        else
            m_callbacks.contentRead({ request->generation, request->target, request->maxBytes,
                                      std::unexpected(ClipboardReadError::unavailable) });
    }
}

std::optional<X11SelectionReader::Worker::Change> X11SelectionReader::Worker::ownerChange(
    const xcb_generic_event_t* event) const
{
    if (eventType(event) != std::uint8_t(m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY))
        return std::nullopt;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != m_selectionAtom)
        return std::nullopt;
    return Change { notify->owner, notify->selection_timestamp };
}

void X11SelectionReader::Worker::collectChanges()
{
    // Of several changes already queued only the newest is worth reading.
    while (Event event { xcb_poll_for_event(m_connection) }) {
        if (const auto change = ownerChange(event.get()))
            m_change = change;
    }
}

Event X11SelectionReader::Worker::waitFor(Clock::time_point deadline, const Wanted& wanted, Interruption& why,
                                          bool wakeOnRequest)
{
    why = Interruption::none;
    for (;;) {
        // The queue is emptied before polling: xcb may already have read events off the socket
        // while waiting for a reply, and poll() would then sleep although they are there.
        while (Event event { xcb_poll_for_event(m_connection) }) {
            if (const auto change = ownerChange(event.get())) {
                // A new owner supersedes whatever was being read from the old one.
                m_change = change;
                why = Interruption::superseded;
                return {};
            }
            if (wanted && wanted(event.get()))
                return event;
        }
        if (xcb_connection_has_error(m_connection)) {
            why = Interruption::broken;
            return {};
        }
        if (m_stopping) {
            why = Interruption::stopped;
            return {};
        }
        // Used by the idle wait alone. During a transfer new requests stay in the queue, and
        // although their wake-up is consumed below, this check finds them later.
        if (wakeOnRequest && hasRequest())
            return {};
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto now = Clock::now();
            if (now >= deadline) {
                why = Interruption::timedOut;
                return {};
            }
            // Rounded up, so that 0.4 ms left becomes a wait of 1 ms instead of a busy loop with a
            // timeout of 0.
            timeout = int(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        }
        pollfd fds[2] = { { xcb_get_file_descriptor(m_connection), POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR) {
            why = Interruption::broken;
            return {};
        }
        // Reading resets the counter to 0; otherwise poll() would return at once on every turn.
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto consumed = ::read(m_wake, &count, sizeof count);
        }
    }
}

void X11SelectionReader::Worker::begin(const Change& change)
{
    // Ids start at 1 and rise by one per change. The fresh value also clears the time used up and
    // the failure mark of the previous owner.
    m_generation = Generation { m_generation.id + 1, change.owner, change.time };
    if (change.owner == XCB_NONE) {
        // The owner went away without a successor: the clipboard is empty.
        m_callbacks.targetsRead({ m_generation.id, QList<QByteArray>() });
        return;
    }
    const Transfer targets = convert(m_targets, maximumTargetsBytes);
    // Superseded means that `m_change` is already set, so run() or catchUp() calls begin() again
    // and reports that owner instead.
    if (targets.interruption == Interruption::superseded || targets.interruption == Interruption::stopped)
        return; // the next generation follows at once
    Targets result { m_generation.id, std::unexpected(ClipboardReadError::unavailable) };
    if (targets.bytes)
        result.names = atomNames(*targets.bytes);
    else
        result.names = std::unexpected(targets.bytes.error());
    m_callbacks.targetsRead(std::move(result));
}

void X11SelectionReader::Worker::serve(const Request& request)
{
    Content content { request.generation, request.target, request.maxBytes,
                      std::unexpected(ClipboardReadError::unavailable) };
    // A request for an older generation, an empty selection or an owner that timed out is answered
    // `unavailable` without any X traffic, so a hung owner can't cost its time limit over and
    // over.
    if (request.generation == m_generation.id && m_generation.owner != XCB_NONE && !m_generation.failed) {
        if (const xcb_atom_t target = existingAtom(request.target); target != XCB_NONE) {
            const Transfer transfer = convert(target, request.maxBytes);
            // When stopped no callback is made; in the other cases the asker gets an answer,
            // including when a newer owner cut the read short.
            if (transfer.interruption == Interruption::stopped)
                return;
            content.bytes = transfer.bytes;
        }
    }
    m_callbacks.contentRead(std::move(content));
}

void X11SelectionReader::Worker::catchUp(std::uint64_t token)
{
    // A round trip brings in every owner change the server made before it; the newest one is
    // read before the answer goes out, so its targets reach the asker first.
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    collectChanges();
    // Loops because begin() itself can be superseded: the token goes out once no newer change is
    // waiting.
    while (m_change && !m_stopping) {
        begin(*std::exchange(m_change, std::nullopt));
        collectChanges();
    }
    if (!m_stopping)
        m_callbacks.synced(token);
}

X11SelectionReader::Worker::Transfer X11SelectionReader::Worker::convert(xcb_atom_t target, qsizetype maxBytes)
{
    // The limit is shared by the transfers of a generation: with a total of 5 s and 3 s already
    // spent, this one gets 2 s.
    const Clock::duration budget = m_limits.totalTimeout - m_generation.waited;
    if (budget <= Clock::duration::zero()) {
        m_generation.failed = true;
        return { std::unexpected(ClipboardReadError::unavailable), Interruption::timedOut };
    }
    const Clock::time_point start = Clock::now();
    Transfer result = transfer(target, maxBytes, start + budget);
    m_generation.waited += Clock::now() - start;
    // A refusal or an oversized value leaves the generation usable; running out of time does not.
    if (result.interruption == Interruption::timedOut) {
        qCInfo(lcSelectionReader) << "Vantrel: the clipboard's owner did not answer in time";
        m_generation.failed = true;
    }
    return result;
}

X11SelectionReader::Worker::Transfer X11SelectionReader::Worker::transfer(xcb_atom_t target, qsizetype maxBytes,
                                                                          Clock::time_point budgetEnd)
{
    const auto unavailable = [](Interruption why) {
        return Transfer { std::unexpected(ClipboardReadError::unavailable), why };
    };
    const Transfer tooLarge { std::unexpected(ClipboardReadError::tooLarge) };

    const TransferWindow window(m_connection, m_root);
    // The time of the ownership change goes along, which ties the request to that particular
    // owner.
    xcb_convert_selection(m_connection, window.id, m_selectionAtom, target, m_property, m_generation.time);
    xcb_flush(m_connection);

    Interruption why = Interruption::none;
    const Event notified = waitFor(
        std::min(Clock::now() + m_limits.stepTimeout, budgetEnd),
        [&](const xcb_generic_event_t* event) {
            // The requestor is compared because a late answer to an abandoned transfer names that
            // transfer's window, not this one.
            return eventType(event) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<const xcb_selection_notify_event_t*>(event)->requestor == window.id;
        },
        why);
    if (!notified)
        return unavailable(why);
    const xcb_atom_t answer = reinterpret_cast<const xcb_selection_notify_event_t*>(notified.get())->property;
    if (answer == XCB_NONE)
        return unavailable(Interruption::none); // refused

    // Read without deleting, as it is not yet known whether this is the value or an INCR marker,
    // and deleting the marker is what starts the chunks.
    const auto value = property(window.id, answer, false, maxBytes);
    if (!value || value->type == XCB_NONE)
        return unavailable(Interruption::none);
    const qsizetype length = xcb_get_property_value_length(value.get());
    if (value->type == m_incr) {
        // Stays 0 when the owner gives no size. The cap is then enforced by the check on the
        // chunks alone.
        std::uint32_t announced = 0;
        if (length >= qsizetype(sizeof announced))
            std::memcpy(&announced, xcb_get_property_value(value.get()), sizeof announced);
        return incremental(window, answer, announced, maxBytes, budgetEnd);
    }
    // `length` is what this reply carries and `bytes_after` what is left on the server. With a cap
    // of 8, a 20-byte value gives 12 + 8 = 20 and is rejected without fetching the rest.
    if (length + qsizetype(value->bytes_after) > maxBytes)
        return tooLarge;
    QByteArray bytes(static_cast<const char*>(xcb_get_property_value(value.get())), length);
    // Deleting the property tells the owner the transfer is complete.
    xcb_delete_property(m_connection, window.id, answer);
    return { std::move(bytes) };
}

X11SelectionReader::Worker::Transfer X11SelectionReader::Worker::incremental(const TransferWindow& window,
                                                                             xcb_atom_t property,
                                                                             std::uint32_t announced,
                                                                             qsizetype maxBytes,
                                                                             Clock::time_point budgetEnd)
{
    const Transfer tooLarge { std::unexpected(ClipboardReadError::tooLarge) };
    // The announced size is a lower bound: above the cap, nothing is transferred at all.
    if (qsizetype(announced) > maxBytes)
        return tooLarge;
    // Deleting the INCR property asks for the first chunk.
    xcb_delete_property(m_connection, window.id, property);
    xcb_flush(m_connection);

    QByteArray bytes;
    // Bounded by the cap, thanks to the check above, so an owner can't force a larger reservation
    // by announcing a huge size.
    bytes.reserve(qsizetype(announced));
    for (;;) {
        Interruption why = Interruption::none;
        const Event chunkReady = waitFor(
            std::min(Clock::now() + m_limits.stepTimeout, budgetEnd),
            [&](const xcb_generic_event_t* event) {
                if (eventType(event) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // Our own deletions raise property events as well. Without the state check they
                // would be taken for a chunk, and reading the missing property would look like the
                // empty one that ends the transfer.
                return notify->window == window.id && notify->atom == property
                    && notify->state == XCB_PROPERTY_NEW_VALUE;
            },
            why);
        if (!chunkReady)
            return { std::unexpected(ClipboardReadError::unavailable), why };
        const qsizetype remaining = maxBytes - bytes.size();
        // Reading with delete asks for the next chunk.
        const auto chunk = this->property(window.id, property, true, remaining);
        if (!chunk)
            return { std::unexpected(ClipboardReadError::unavailable), Interruption::broken };
        const qsizetype length = xcb_get_property_value_length(chunk.get());
        // With a cap of 10 and 8 bytes collected, 2 remain, so a chunk of 3 ends the transfer. At
        // 0 remaining the empty final chunk still passes, so a value of exactly the cap succeeds.
        if (length + qsizetype(chunk->bytes_after) > remaining)
            return tooLarge;
        if (length == 0)
            return { std::move(bytes) }; // the empty chunk ends the transfer
        bytes.append(static_cast<const char*>(xcb_get_property_value(chunk.get())), length);
        xcb_flush(m_connection);
    }
}

Reply<xcb_get_property_reply_t> X11SelectionReader::Worker::property(xcb_window_t window, xcb_atom_t property,
                                                                     bool remove, qsizetype maxBytes)
{
    // Any type is accepted, because the caller must see the actual type to recognise INCR. Null
    // means that the request failed.
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, unitsFor(maxBytes)),
        nullptr));
}

QList<QByteArray> X11SelectionReader::Worker::atomNames(const QByteArray& atoms)
{
    // Atoms are 4 bytes wide, so 10 bytes give 2 atoms and the odd remainder is ignored.
    const qsizetype count = atoms.size() / qsizetype(sizeof(xcb_atom_t));
    QList<xcb_atom_t> values(count);
    std::memcpy(values.data(), atoms.constData(), count * sizeof(xcb_atom_t));

    // Ask for every unknown name before waiting for the first answer.
    QList<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> asked;
    for (const xcb_atom_t atom : values) {
        if (atom != XCB_NONE && !m_names.contains(atom)
            && std::none_of(asked.cbegin(), asked.cend(), [atom](const auto& a) { return a.first == atom; }))
            asked.append({ atom, xcb_get_atom_name(m_connection, atom) });
    }
    // The requests went out together, so collecting the replies costs about one round trip however
    // many names were unknown.
    for (const auto& [atom, cookie] : asked) {
        Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(m_connection, cookie, nullptr));
        if (!reply)
            continue;
        const QByteArray name(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
        m_names.insert(atom, name);
        m_atoms.insert(name, atom);
    }

    QList<QByteArray> names;
    for (const xcb_atom_t atom : values) {
        const auto it = m_names.constFind(atom);
        // Keeps the owner's order, leaving out repeated names and atoms whose name could not be
        // fetched.
        if (it != m_names.cend() && !names.contains(*it))
            names.append(*it);
    }
    return names;
}

xcb_atom_t X11SelectionReader::Worker::existingAtom(const QByteArray& name)
{
    if (const auto it = m_atoms.constFind(name); it != m_atoms.cend())
        return *it;
    // Only an atom that exists can name a target some owner offers.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, true, name.size(), name.constData()), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    // A missing atom is not remembered, since another client may create it later.
    if (atom != XCB_NONE) {
        m_atoms.insert(name, atom);
        m_names.insert(atom, name);
    }
    return atom;
}

X11SelectionReader::X11SelectionReader(Callbacks callbacks, Limits limits, X11SelectionSource source)
    : m_worker(std::make_unique<Worker>(std::move(callbacks), limits, source))
{
    // Without a connection no thread is started; read() and sync() then answer through the
    // callbacks on the calling thread.
    if (!m_worker->connected())
        return;
    m_worker->start();
    m_thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

X11SelectionReader::~X11SelectionReader()
{
    if (m_thread.joinable()) {
        m_worker->stop();
        // The worker may be inside a callback or a transfer, so it has to finish before its object
        // is destroyed. A callback must therefore not wait for the thread that runs this
        // destructor.
        m_thread.join();
    }
}

bool X11SelectionReader::isRunning() const
{
    return m_worker->isRunning();
}

void X11SelectionReader::read(std::uint64_t generation, const QByteArray& target, qsizetype maxBytes)
{
    m_worker->enqueue(generation, target, maxBytes);
}

void X11SelectionReader::sync(std::uint64_t token)
{
    m_worker->enqueueSync(token);
}
