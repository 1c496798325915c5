/*
 * Reads small kernel text files and links whole, then cuts and converts their text without
 * throwing on bad input. A path goes through read(), then the trimming and number parsers, and a
 * failure at any step comes back as an empty optional. The stat parser works on text the caller
 * has already read, and its result keeps a view into that text, so the buffer must outlive the
 * result and stay unchanged.
 */
#include "VantrelCore/SystemMetrics/ProcFs.h"

#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t readChunk = 4096;
// Kernel text files are small; a bound keeps a fixture or an odd file from growing without end.
constexpr std::size_t maximumFileBytes = 1 << 20;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool ProcFs::read(const std::string& path, std::string& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (;;) {
        const std::size_t used = out.size();
        // Reaching the bound ends the loop with `ok` still true, so an oversized file counts as
        // read, with its tail missing.
        if (used >= maximumFileBytes)
            break;
        // The string grows by a full chunk before each read and is cut back afterwards to what
        // arrived. Without the cut, zero bytes would stay in the text.
        out.resize(used + readChunk);
        const ssize_t got = ::read(fd, out.data() + used, readChunk);
        if (got < 0 && errno == EINTR) {
            out.resize(used);
            continue;
        }
        // Zero is the end of the file and gives success; a negative count is an error and gives
        // false, though `out` keeps the bytes read before it.
        if (got <= 0) {
            out.resize(used);
            ok = got == 0;
            break;
        }
        out.resize(used + static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
}

std::optional<std::string> ProcFs::readLink(const std::string& path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 1)
        return std::nullopt;
    // readlink() writes no terminator, so the length has to come from its return value.
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<std::string> ProcFs::readTrimmed(const std::string& path)
{
    std::string text;
    if (!read(path, text))
        return std::nullopt;
    return std::string(trimmed(text));
}

std::optional<std::int64_t> ProcFs::readInteger(const std::string& path)
{
    const std::optional<std::string> text = readTrimmed(path);
    return text ? parseSigned(*text) : std::nullopt;
}

std::optional<std::uint64_t> ProcFs::parseUnsigned(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12" parses, while "12 kB", " 12" and "+12" give none,
    // as does a value too large for the type. Callers trim first.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ProcFs::parseSigned(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string_view ProcFs::trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view ProcFs::nextField(std::string_view& text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    // The blank after the field stays in `text` and is skipped by the next call: "  a b" returns
    // "a" and leaves " b".
    std::size_t length = 0;
    while (length < text.size() && !isBlank(text[length]))
        ++length;
    const std::string_view field = text.substr(0, length);
    text.remove_prefix(length);
    return field;
}

std::optional<ProcFs::Stat> ProcFs::parseStat(std::string_view text)
{
    // "pid (comm) state ppid ...": the name may hold blanks and parentheses, so it runs from
    // the first "(" to the last ")".
    const std::size_t open = text.find('(');
    // For "7 (a) b) S 1" the last parenthesis gives the name "a) b"; stopping at the first would
    // shift every later field.
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    Stat stat;
    stat.comm = text.substr(open + 1, close - open - 1);
    std::string_view rest = text.substr(close + 1);

    // Fields after the name, by the kernel's numbering (the state is field 3).
    constexpr int firstField = 3, lastField = 24;
    // Holds 22 views, for fields 3 to 24; at(14) is therefore fields[11]. A line that ends before
    // field 24 is refused in the loop below.
    std::string_view fields[lastField - firstField + 1];
    for (std::string_view& field : fields) {
        field = nextField(rest);
        if (field.empty())
            return std::nullopt;
    }
    const auto at = [&](int number) { return fields[number - firstField]; };

    stat.state = at(3).front();
    const auto user = parseUnsigned(at(14));
    const auto system = parseUnsigned(at(15));
    const auto priority = parseSigned(at(18));
    const auto threads = parseSigned(at(20));
    const auto start = parseUnsigned(at(22));
    const auto virtualBytes = parseUnsigned(at(23));
    const auto residentPages = parseSigned(at(24));
    if (!user || !system || !priority || !threads || !start || !virtualBytes || !residentPages)
        return std::nullopt;
    stat.userTicks = *user;
    stat.systemTicks = *system;
    stat.priority = static_cast<long>(*priority);
    stat.threadCount = static_cast<long>(*threads);
    stat.startTime = *start;
    stat.virtualBytes = *virtualBytes;
    stat.residentPages = *residentPages;
    return stat;
}
