#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small, allocation-light readers for the kernel's text files under /proc and /sys.
class ProcFs {
public:
    // The fields of /proc/<pid>/stat that the samplers use.
    struct Stat {
        std::string_view comm; // points into the parsed text
        char state = '?';
        std::uint64_t userTicks = 0;
        std::uint64_t systemTicks = 0;
        long priority = 0;
        long threadCount = 0;
        std::uint64_t startTime = 0; // ticks after boot
        std::uint64_t virtualBytes = 0;
        std::int64_t residentPages = 0;
    };

    // Reads a whole file into `out`, reusing its storage. False when the file cannot be read.
    static bool read(const std::string& path, std::string& out);
    static std::optional<std::string> readLink(const std::string& path);
    // The file's text without surrounding white space.
    static std::optional<std::string> readTrimmed(const std::string& path);
    static std::optional<std::int64_t> readInteger(const std::string& path);

    static std::optional<Stat> parseStat(std::string_view text);
    static std::optional<std::uint64_t> parseUnsigned(std::string_view text);
    static std::optional<std::int64_t> parseSigned(std::string_view text);
    static std::string_view trimmed(std::string_view text);
    // Splits off the next field separated by blanks; empty when none is left.
    static std::string_view nextField(std::string_view& text);
};
