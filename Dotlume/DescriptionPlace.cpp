// Where a JSON pointer stands in the text of a description: a walk that only finds its way,
// for the line and column of an error the loader reports at a JSON path.

#include <charconv>
#include <optional>
#include <string>

#include "Dotlume/Description.h"
#include "Dotlume/DescriptionParse.h"

namespace dotlume {

namespace {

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
        const std::string_view quoted = t_.substr(start, p_ - start);
        // Most keys hold no escape: they are what they say, and a key of many is found fast.
        if (quoted.find('\\') == std::string_view::npos)
            return std::string(quoted.substr(1, quoted.size() - 2));
        try {
            return TJson::parse(quoted).get<std::string>();
        } catch (const TJson::exception&) {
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

TTextPlace PlaceOfPointer(std::string_view text, std::string_view pointer)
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
    return description::PlaceAtOffset(text, found);
}

namespace description {

TTextPlace PlaceAtOffset(std::string_view text, std::size_t offset)
{
    TTextPlace place{1, 1};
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

} // namespace description

} // namespace dotlume
