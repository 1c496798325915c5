/*
 * Lists sound devices and changes defaults, volumes and mutes through PulseAudio's asynchronous
 * client API, made to look synchronous. Each public method opens a PulseSession, starts an
 * operation and lets wait() run the main loop until the callback has filled a struct on the
 * method's stack. Those structs must therefore outlive the wait. A write counts as done only when
 * its operation finished and the server also acknowledged it.
 */
#include "Platform/Devices/PulseAudioDevices.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QLoggingCategory>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

Q_LOGGING_CATEGORY(lcSound, "com.vantrel.launcher.devices")

const char* const defaultSink = "@DEFAULT_SINK@";
// The server resolves these names on each request, so a call acts on whatever device is the
// default at that moment.
const char* const defaultSource = "@DEFAULT_SOURCE@";

// Out-of-range input is clamped, so 150 is stored as 100 percent and nothing is amplified. With
// PA_VOLUME_NORM at 65536, 33 becomes 21627, which toPercent() rounds back to 33.
pa_volume_t fromPercent(int percent)
{
    const int clamped = std::clamp(percent, 0, 100);
    return static_cast<pa_volume_t>(std::lround(double(PA_VOLUME_NORM) * clamped / 100.0));
}

// Not clamped: a device amplified by another program to 98304 reads as 150.
int toPercent(pa_volume_t volume)
{
    return static_cast<int>(std::lround(double(volume) * 100.0 / double(PA_VOLUME_NORM)));
}

// One connection to the server with its own main loop, run on the calling thread until each
// answer arrives or the deadline passes.
class PulseSession {
public:
    // Every early return leaves m_ready false, and the destructor copes with whatever was created
    // up to then. Callers must check isReady() before they use the context.
    PulseSession(const QByteArray& server, std::chrono::milliseconds timeout)
        : m_deadline(timeout.count())
        , m_loop(pa_mainloop_new())
    {
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Vantrel");
        if (!m_context)
            return;
        // A null server name lets the client library pick its configured default.
        if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        // The wait also ends when the connection fails, since otherwise a refused connection would
        // use up the whole time-out. The second state check then tells ready from failed.
        m_ready = runUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        }) && pa_context_get_state(m_context) == PA_CONTEXT_READY;
    }

    ~PulseSession()
    {
        // The context goes first because it works through the loop's API.
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    // A copy would release the same context and loop twice.
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool isReady() const { return m_ready; }
    pa_context* context() const { return m_context; }

    // Waits for an operation to finish; false when it could not start or time ran out.
    bool wait(pa_operation* operation)
    {
        // The library returns null when it can't start a request.
        if (!operation)
            return false;
        const bool done = runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        // After cancelling, the callback is no longer called, so a late answer can't write into a
        // caller's struct that has gone out of scope.
        if (!done)
            pa_operation_cancel(operation);
        // An operation also stops running when the connection breaks, but is then cancelled rather
        // than done. Done only says that the answer came; refusals show up in Acknowledgement.
        const bool finished = pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return done && finished;
    }

private:
    // Tests the condition before each turn of the loop, so one that already holds returns true
    // even after the deadline.
    bool runUntil(const std::function<bool()>& done)
    {
        while (!done()) {
            if (m_deadline.hasExpired())
                return false;
            const qint64 remainingMs = std::max<qint64>(m_deadline.remainingTime(), 1);
            // The poll time-out is in microseconds and capped at one second: 2000 ms left gives
            // 1,000,000, and the next turn works out the rest. The cap also keeps the value within
            // int.
            if (pa_mainloop_prepare(m_loop, static_cast<int>(std::min<qint64>(remainingMs * 1000, 1'000'000))) < 0
                || pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    // One deadline covers connecting and all later waits of the session, so a method with several
    // requests shares a single time-out among them.
    QDeadlineTimer m_deadline;
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
};

// Completion of a write: whether the server accepted it.
struct Acknowledgement {
    bool ok = false;
    static void done(pa_context*, int success, void* self) { static_cast<Acknowledgement*>(self)->ok = success != 0; }
};

struct ServerNames {
    QString sink;
    QString source;
    static void read(pa_context*, const pa_server_info* info, void* self)
    {
        auto* names = static_cast<ServerNames*>(self);
        if (!info)
            return;
        names->sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
        names->source = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
    }
};

// Falls back to the server's internal name when a device has no description or a blank one.
QString displayName(const char* description, const char* name)
{
    const QString text = QString::fromUtf8(description ? description : "").trimmed();
    return text.isEmpty() ? QString::fromUtf8(name ? name : "") : text;
}

// The list callbacks run once per device and a last time with `eol` set and no device, which is
// why both are tested before `info` is read.
struct DeviceListing {
    QList<AudioDevices::Device> outputs;
    QList<AudioDevices::Device> inputs;
    QHash<QString, bool> outputMuted;

    static void sink(pa_context*, const pa_sink_info* info, int eol, void* self)
    {
        if (eol || !info || info->channel_map.channels == 0)
            return;
        auto* listing = static_cast<DeviceListing*>(self);
        const QString key = QString::fromUtf8(info->name);
        listing->outputs.append({ info->index, displayName(info->description, info->name), false, key });
        // Keyed by the sink's name, because the server reports its default by name as well.
        listing->outputMuted.insert(key, info->mute != 0);
    }

    static void source(pa_context*, const pa_source_info* info, int eol, void* self)
    {
        // A monitor records what an output plays; it is no microphone.
        if (eol || !info || info->channel_map.channels == 0 || info->monitor_of_sink != PA_INVALID_INDEX)
            return;
        static_cast<DeviceListing*>(self)->inputs.append(
            { info->index, displayName(info->description, info->name), true, QString::fromUtf8(info->name) });
    }
};

// The map stays none when no sink was found, which the setter takes as failure. The closing call
// with `eol` leaves a map already read in place.
struct SinkLevel {
    std::optional<pa_channel_map> map;
    static void read(pa_context*, const pa_sink_info* info, int eol, void* self)
    {
        if (!eol && info)
            static_cast<SinkLevel*>(self)->map = info->channel_map;
    }
};

struct SourceLevel {
    std::optional<pa_channel_map> map;
    std::optional<int> percent;
    static void read(pa_context*, const pa_source_info* info, int eol, void* self)
    {
        if (eol || !info)
            return;
        auto* level = static_cast<SourceLevel*>(self);
        level->map = info->channel_map;
        // A muted source counts as 0 whatever its level. Otherwise the loudest channel decides:
        // channels at 50 and 80 percent give 80.
        level->percent = info->mute ? 0 : toPercent(pa_cvolume_max(&info->volume));
    }
};

} // namespace

PulseAudioDevices::PulseAudioDevices(QByteArray server, std::chrono::milliseconds timeout)
    : m_server(std::move(server))
    , m_timeout(timeout)
{
}

std::optional<AudioDevices::State> PulseAudioDevices::read()
{
    PulseSession session(m_server, m_timeout);
    if (!session.isReady())
        return std::nullopt;
    ServerNames names;
    DeviceListing listing;
    // The requests run one after another, and the first failure skips the rest; a partial listing
    // is not returned.
    if (!session.wait(pa_context_get_server_info(session.context(), &ServerNames::read, &names))
        || !session.wait(pa_context_get_sink_info_list(session.context(), &DeviceListing::sink, &listing))
        || !session.wait(pa_context_get_source_info_list(session.context(), &DeviceListing::source, &listing))) {
        qCWarning(lcSound, "Vantrel: the sound server did not answer in time");
        return std::nullopt;
    }
    State state;
    state.devices = listing.outputs + listing.inputs;
    state.defaultOutput = names.sink;
    state.defaultInput = names.source;
    // A default sink that is not in the listing counts as not muted.
    state.outputMuted = listing.outputMuted.value(names.sink, false);
    return state;
}

bool PulseAudioDevices::setDefault(const Device& device)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isReady())
        return false;
    Acknowledgement ack;
    // Kept in a variable so that the pointer passed below stays valid during the call.
    const QByteArray key = device.key.toUtf8();
    pa_operation* operation = device.isInput
        ? pa_context_set_default_source(session.context(), key.constData(), &Acknowledgement::done, &ack)
        : pa_context_set_default_sink(session.context(), key.constData(), &Acknowledgement::done, &ack);
    return session.wait(operation) && ack.ok;
}

bool PulseAudioDevices::setOutputVolume(int percent)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isReady())
        return false;
    // The sink is read first because a volume holds one value per channel and needs their number.
    // All channels then get the same level, so a left-right balance is evened out.
    SinkLevel level;
    if (!session.wait(pa_context_get_sink_info_by_name(session.context(), defaultSink, &SinkLevel::read, &level)) || !level.map)
        return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, level.map->channels, fromPercent(percent));
    Acknowledgement set;
    if (!session.wait(pa_context_set_sink_volume_by_name(session.context(), defaultSink, &volume, &Acknowledgement::done, &set))
        || !set.ok)
        return false;
    // A level above zero is meant to be heard.
    if (percent > 0) {
        Acknowledgement unmuted;
        return session.wait(pa_context_set_sink_mute_by_name(session.context(), defaultSink, 0, &Acknowledgement::done, &unmuted))
            && unmuted.ok;
    }
    return true;
}

bool PulseAudioDevices::setOutputMuted(bool muted)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isReady())
        return false;
    Acknowledgement ack;
    // Changes the mute flag alone; the volume stays for when sound is switched back on.
    return session.wait(pa_context_set_sink_mute_by_name(session.context(), defaultSink, muted ? 1 : 0, &Acknowledgement::done, &ack))
        && ack.ok;
}

std::optional<int> PulseAudioDevices::inputVolume()
{
    PulseSession session(m_server, m_timeout);
    if (!session.isReady())
        return std::nullopt;
    SourceLevel level;
    if (!session.wait(pa_context_get_source_info_by_name(session.context(), defaultSource, &SourceLevel::read, &level)))
        return std::nullopt;
    // None when the request finished without delivering a source.
    return level.percent;
}

bool PulseAudioDevices::setInputVolume(int percent)
{
    PulseSession session(m_server, m_timeout);
    if (!session.isReady())
        return false;
    // Same steps as setOutputVolume(), on the default source: read the channel count, set all
    // channels alike, then unmute for a level above zero.
    SourceLevel level;
    if (!session.wait(pa_context_get_source_info_by_name(session.context(), defaultSource, &SourceLevel::read, &level)) || !level.map)
        return false;
    pa_cvolume volume;
    pa_cvolume_set(&volume, level.map->channels, fromPercent(percent));
    Acknowledgement set;
    if (!session.wait(pa_context_set_source_volume_by_name(session.context(), defaultSource, &volume, &Acknowledgement::done, &set))
        || !set.ok)
        return false;
    if (percent > 0) {
        Acknowledgement unmuted;
        return session.wait(pa_context_set_source_mute_by_name(session.context(), defaultSource, 0, &Acknowledgement::done, &unmuted))
            && unmuted.ok;
    }
    return true;
}
