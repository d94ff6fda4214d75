#include "Viewer/ErrorPlace.h"

#include <charconv>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace dotlume::view {

namespace {

TextPlace PlaceAt(std::string_view text, std::size_t offset)
{
    TextPlace place{1, 1};
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++place.Line;
            place.Column = 1;
        } else {
            ++place.Column;
        }
    }
    return place;
}

// Walks JSON text that the loader has parsed already, so it only needs to find its way: it
// stops, without harm, wherever the text is not what it expects.
class Walker {
public:
    explicit Walker(std::string_view text) : t_(text) {}

    std::size_t Pos() const { return p_; }
    bool AtEnd() const { return p_ >= t_.size(); }
    char Peek() const { return AtEnd() ? '\0' : t_[p_]; }

    void SkipSpace()
    {
        while (!AtEnd() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }

    bool Take(char c)
    {
        SkipSpace();
        if (Peek() != c)
            return false;
        ++p_;
        return true;
    }

    // The string that starts here, decoded; nullopt when none does.
    std::optional<std::string> String()
    {
        const std::size_t start = p_;
        if (!SkipString())
            return std::nullopt;
        try {
            return nlohmann::json::parse(t_.substr(start, p_ - start)).get<std::string>();
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }

    // Skips the value that starts here.
    bool SkipValue()
    {
        SkipSpace();
        if (Peek() == '"')
            return SkipString();
        if (Peek() != '{' && Peek() != '[') {
            const std::size_t start = p_;
            while (!AtEnd() && std::string_view(",]} \t\r\n").find(t_[p_]) == std::string_view::npos)
                ++p_;
            return p_ > start;
        }
        std::size_t depth = 0;
        while (!AtEnd()) {
            const char c = t_[p_];
            if (c == '"') {
                if (!SkipString())
                    return false;
                continue;
            }
            ++p_;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

private:
    bool SkipString()
    {
        if (Peek() != '"')
            return false;
        for (++p_; !AtEnd(); ++p_) {
            if (t_[p_] == '\\')
                ++p_;
            else if (t_[p_] == '"') {
                ++p_;
                return true;
            }
        }
        return false;
    }

    std::string_view t_;
    std::size_t p_ = 0;
};

std::string Unescaped(std::string_view token)
{
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
            out += token[i + 1] == '0' ? '~' : '/';
            ++i;
        } else {
            out += token[i];
        }
    }
    return out;
}

// Moves w onto the member or element token names in the value at w; false when there is none.
bool Enter(Walker& w, const std::string& token)
{
    w.SkipSpace();
    if (w.Peek() == '{') {
        w.Take('{');
        for (;;) {
            w.SkipSpace();
            const std::optional<std::string> key = w.String();
            if (!key || !w.Take(':'))
                return false;
            w.SkipSpace();
            if (*key == token)
                return true;
            if (!w.SkipValue() || !w.Take(','))
                return false;
        }
    }
    if (w.Peek() == '[') {
        std::size_t index = 0;
        const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
        if (ec != std::errc() || end != token.data() + token.size())
            return false;
        w.Take('[');
        for (std::size_t i = 0; i < index; ++i)
            if (!w.SkipValue() || !w.Take(','))
                return false;
        w.SkipSpace();
        return w.Peek() != ']';
    }
    return false;
}

} // namespace

TextPlace LocatePointer(std::string_view text, std::string_view pointer)
{
    Walker w(text);
    w.SkipSpace();
    std::size_t found = w.Pos();
    while (pointer.starts_with('/')) {
        pointer.remove_prefix(1);
        const std::size_t slash = pointer.find('/');
        const std::string token = Unescaped(pointer.substr(0, slash));
        if (!Enter(w, token))
            break;
        found = w.Pos();
        pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
    }
    return PlaceAt(text, found);
}

TextPlace PlaceOfError(std::string_view message, std::string_view text)
{
    const std::size_t at = message.rfind("(at ");
    if (at == std::string_view::npos || !message.ends_with(')'))
        return {};
    std::string_view where = message.substr(at + 4, message.size() - at - 5);
    if (where.starts_with("line ")) {
        TextPlace place;
        const char* p = where.data() + 5;
        const char* end = where.data() + where.size();
        auto r = std::from_chars(p, end, place.Line);
        constexpr std::string_view kColumn = ", column ";
        if (r.ec != std::errc() || std::string_view(r.ptr, static_cast<std::size_t>(end - r.ptr)).substr(0, kColumn.size()) != kColumn)
            return {};
        r = std::from_chars(r.ptr + kColumn.size(), end, place.Column);
        return r.ec == std::errc() ? place : TextPlace{};
    }
    if (where == "the top level" || where == "the start")
        return LocatePointer(text, "");
    if (where.starts_with('/'))
        return LocatePointer(text, where.substr(0, where.find_first_of(" ,")));
    return {};
}

} // namespace dotlume::view
