#include "Devices/Trace.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace dotlume {

namespace {

std::string PlaceOf(const std::string& source, std::uint32_t line, std::uint32_t column)
{
    std::string place = source;
    if (line > 0)
        place += ':' + std::to_string(line);
    if (line > 0 && column > 0)
        place += ':' + std::to_string(column);
    return place;
}

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsName(std::string_view name, std::string_view extra)
{
    if (name.empty() || name.size() > kMaxTraceName || !IsNameStart(name[0]))
        return false;
    for (char c : name)
        if (!IsNameStart(c) && !IsDigit(c) && extra.find(c) == std::string_view::npos)
            return false;
    return true;
}

} // namespace

ETraceError::ETraceError(std::string source, std::uint32_t line, std::uint32_t column, std::string message)
    : Exception(PlaceOf(source, line, column) + ": " + message)
    , source_(std::move(source))
    , line_(line)
    , column_(column)
    , message_(std::move(message))
{
}

bool IsTraceDeviceName(std::string_view name) { return IsName(name, "-."); }
bool IsTracePinName(std::string_view name) { return IsName(name, "-.#/[]"); }

std::string FormatTraceTime(std::uint64_t ns)
{
    struct TUnit {
        std::uint64_t Ns;
        int Digits;
        const char* Name;
    };
    static constexpr std::array<TUnit, 4> kUnits{{{1000000000, 9, "s"}, {1000000, 6, "ms"}, {1000, 3, "us"}, {1, 0, "ns"}}};
    for (const TUnit& unit : kUnits) {
        if (ns < unit.Ns && unit.Ns > 1)
            continue;
        std::string text = std::to_string(ns / unit.Ns);
        if (const std::uint64_t frac = ns % unit.Ns; frac != 0) {
            std::string digits = std::to_string(frac);
            digits.insert(0, static_cast<std::size_t>(unit.Digits) - digits.size(), '0');
            digits.erase(digits.find_last_not_of('0') + 1);
            text += '.' + digits;
        }
        return text + unit.Name;
    }
    return "0ns";
}

std::vector<TTraceEvent> ReadTraceFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ETraceError(path, 0, 0, std::string("cannot be opened: ") + std::strerror(errno));
    std::string text;
    std::array<char, 1 << 16> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxTraceSize)
            throw ETraceError(path, 0, 0, "is larger than " + std::to_string(kMaxTraceSize) + " bytes");
    }
    if (in.bad())
        throw ETraceError(path, 0, 0, "cannot be read");
    return ReadTrace(text, path);
}

} // namespace dotlume
