#include "Dotlume/DescriptionParse.h"

#include <algorithm>
#include <new>
#include <vector>

#include "Dotlume/DescriptionPlan.h"
#include "Dotlume/PropertyValues.h"
#include "Platform/Encoding.h"

namespace dotlume::description {

namespace {

// Deeper nesting than this is refused while parsing.
constexpr std::size_t kMaxNesting = 64;
// Of a token that a syntax error quotes, this many bytes at most (its end, where it went wrong).
constexpr std::size_t kMaxQuotedToken = 40;

using values::PointerToken;
using values::Quoted;

// Builds the value event by event and says where it stands: the component and property of an
// error, and duplicate keys, which a plain parse would quietly merge. Each value is stored once
// where it belongs and never looked at again, so the parse is linear in the text: keys are
// appended without a lookup (duplicates are found once per object, when it ends).
class Builder {
public:
    Builder(Place base, bool componentList) : base_(std::move(base)), list_(componentList) {}

    bool null() { return Put(nullptr); }
    bool boolean(bool v) { return Put(v); }
    bool number_integer(TJson::number_integer_t v) { return Put(v); }
    bool number_unsigned(TJson::number_unsigned_t v) { return Put(v); }
    bool number_float(TJson::number_float_t v, const TJson::string_t& written)
    {
        // Integers past 64 bits come as doubles; they are integers all the same.
        if (IsInteger(written))
            IntegerTooLarge(written);
        return Put(v);
    }
    bool string(TJson::string_t& v) { return Put(std::move(v)); }
    bool binary(TJson::binary_t& v) { return Put(TJson::binary(std::move(v))); }

    bool start_object(std::size_t) { return Open(TJson::object()); }
    bool start_array(std::size_t) { return Open(TJson::array()); }

    bool key(TJson::string_t& k)
    {
        auto& items = static_cast<TJson::object_t::Container&>(frames_.back().Value->get_ref<TJson::object_t&>());
        items.emplace_back(std::move(k), nullptr);
        slot_ = &items.back().second;
        return true;
    }

    bool end_object()
    {
        CheckKeys();
        frames_.pop_back();
        return true;
    }

    bool end_array()
    {
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t position, const std::string& token, const TJson::exception& e)
    {
        if (e.id == 406) {
            // A number beyond what a double holds, such as 1e999.
            if (IsInteger(token))
                IntegerTooLarge(token);
            Enter();
            Fail(Here(), "a number is too large");
        }
        errorAt_ = position;
        error_ = e.what();
        return false;
    }

    TJson& Result() { return root_; }
    // The byte count of the parser where it stopped (the failing byte counts), and its message.
    std::size_t ErrorAt() const { return errorAt_; }
    const std::string& Error() const { return error_; }

    // The component and property the parser is in, and the JSON path it has reached; lastKey
    // stands for the last key of the innermost object.
    Place Here(const std::string* lastKey = nullptr) const
    {
        Place p = base_;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            if (frames_[i].Array) {
                if (frames_[i].Count > 0)
                    p.Where += "/" + std::to_string(frames_[i].Count - 1);
            } else if (const std::string* k = i + 1 == frames_.size() && lastKey ? lastKey : LastKey(i)) {
                p.Where += "/" + PointerToken(*k);
            }
        }
        // A component is an element of the top object's "components", its properties the
        // members of its "properties".
        if (!list_ || frames_.size() < 3 || frames_[0].Array || !IsKey(0, "components") || !frames_[1].Array ||
            frames_[1].Count == 0)
            return p;
        p.Component = name_.empty() ? "component " + std::to_string(frames_[1].Count - 1) : name_;
        if (frames_.size() >= 4 && !frames_[2].Array && IsKey(2, "properties") && !frames_[3].Array)
            if (const std::string* k = frames_.size() == 4 && lastKey ? lastKey : LastKey(3))
                p.Property = *k;
        return p;
    }

private:
    struct Frame {
        bool Array;
        std::size_t Count; // elements of an array entered so far
        TJson* Value;
    };

    const std::string* LastKey(std::size_t frame) const
    {
        const auto& items = frames_[frame].Value->get_ref<const TJson::object_t&>();
        return items.empty() ? nullptr : &items.back().first;
    }
    bool IsKey(std::size_t frame, std::string_view key) const
    {
        const std::string* k = LastKey(frame);
        return k && *k == key;
    }
    bool InComponent() const
    {
        return list_ && frames_.size() == 3 && !frames_[0].Array && IsKey(0, "components") && frames_[1].Array &&
               !frames_[2].Array;
    }

    void Enter()
    {
        if (!frames_.empty() && frames_.back().Array)
            ++frames_.back().Count;
    }

    // Stores a value where the parser stands; returns where it went.
    TJson* Store(TJson&& v)
    {
        Enter();
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        if (frames_.back().Array) {
            auto& a = frames_.back().Value->get_ref<TJson::array_t&>();
            a.push_back(std::move(v));
            return &a.back();
        }
        *slot_ = std::move(v);
        return slot_;
    }

    bool Put(TJson&& v)
    {
        if (InComponent() && IsKey(2, "name") && name_.empty() && v.is_string() &&
            IsIdentifier(v.get_ref<const std::string&>()))
            name_ = v.get_ref<const std::string&>();
        Store(std::move(v));
        return true;
    }

    bool Open(TJson&& empty)
    {
        const bool array = empty.is_array();
        if (frames_.size() >= kMaxNesting) {
            Enter();
            Fail(Here(), "nested more than " + std::to_string(kMaxNesting) + " levels deep");
        }
        TJson* v = Store(std::move(empty));
        frames_.push_back({array, 0, v});
        if (InComponent())
            name_.clear();
        return true;
    }

    // The first key that stands a second time in the object that ends, reported where it does.
    void CheckKeys() const
    {
        const auto& items =
            static_cast<const TJson::object_t::Container&>(frames_.back().Value->get_ref<const TJson::object_t&>());
        if (items.size() < 2)
            return;
        std::vector<std::size_t> order(items.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return items[a].first < items[b].first; });
        std::size_t second = items.size();
        for (std::size_t i = 1; i < order.size(); ++i)
            if (items[order[i]].first == items[order[i - 1]].first && (i < 2 || items[order[i - 2]].first != items[order[i]].first))
                second = std::min(second, order[i]);
        if (second == items.size())
            return;
        const std::string& k = items[second].first;
        Fail(Here(&k), "the key " + Quoted(k) + " stands twice in one object");
    }

    static bool IsInteger(const std::string& number) { return number.find_first_of(".eE") == std::string::npos; }

    [[noreturn]] void IntegerTooLarge(const std::string& number)
    {
        Enter();
        const std::string shown = number.size() <= kMaxQuotedToken ? number : number.substr(0, kMaxQuotedToken) + "...";
        Fail(Here(), "the integer " + shown + " is too large (64 bits at most)");
    }

    Place base_;
    bool list_;
    TJson root_;
    std::vector<Frame> frames_;
    TJson* slot_ = nullptr; // the value of the object's last key
    std::string name_;
    std::size_t errorAt_ = 0;
    std::string error_;
};

// Messages are UTF-8: a byte of the text that is none is shown by its value.
std::string AsUtf8(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = DecodeUtf8(s, i).Length) {
            out += s.substr(i, n);
            i += n;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(s[i++]);
            out += std::string("<byte 0x") + hex[b >> 4] + hex[b & 15] + ">";
        }
    }
    return out;
}

// The parser's message without its prefix, and with at most the end of a long token it read.
std::string SyntaxDetail(std::string detail)
{
    if (const auto colon = detail.find(": ", detail.find("parse error")); colon != std::string::npos)
        detail.erase(0, colon + 2);
    const std::string lastRead = "; last read: '";
    if (const auto at = detail.find(lastRead); at != std::string::npos && detail.ends_with("'")) {
        const std::size_t start = at + lastRead.size();
        const std::size_t length = detail.size() - 1 - start;
        if (length > kMaxQuotedToken) {
            std::size_t cut = detail.size() - 1 - kMaxQuotedToken;
            while (cut < detail.size() - 1 && (static_cast<unsigned char>(detail[cut]) & 0xC0) == 0x80)
                ++cut; // not inside a UTF-8 sequence
            detail = detail.substr(0, start) + "..." + detail.substr(cut);
        }
    }
    detail = AsUtf8(detail);
    return detail.starts_with("syntax error") ? detail : "syntax error: " + detail;
}

Place TextStart(const Place& base)
{
    Place at{base.Component, base.Property, ""};
    at.AtStart = true;
    return at;
}

void SetLineAndColumn(Place& at, std::string_view text, std::size_t offset)
{
    const TTextPlace place = PlaceAtOffset(text, offset);
    at.Line = place.Line;
    at.Column = place.Column;
}

} // namespace

Place At(const Place& p, std::string_view key) { return {p.Component, p.Property, values::Pointer(p.Where, key)}; }
Place At(const Place& p, std::size_t index) { return {p.Component, p.Property, values::Pointer(p.Where, index)}; }

void Fail(const Place& at, const std::string& problem)
{
    std::string who = at.Component.empty() ? "description" : at.Component;
    if (!at.Property.empty())
        who += "." + values::Shortened(at.Property);
    std::string where = at.Where.empty() ? "the top level" : at.Where;
    if (at.Line > 0)
        where = "line " + std::to_string(at.Line) + ", column " + std::to_string(at.Column);
    else if (at.AtStart)
        where = "the start";
    throw EDescriptionError(who + ": " + problem + " (at " + where + ")",
                            TDescriptionPlace{at.Component, at.Property, at.Where, true, at.Line, at.Column});
}

void Fail(const Place& at, const EPropertyValue& error)
{
    Fail({at.Component, at.Property, at.Where + error.Where()}, error.Problem());
}

void WrongType(const Place& at, const std::string& expected, const TJson& v)
{
    Fail(at, "expected " + expected + ", got " + values::KindOf(v));
}

TJson Parse(std::string_view text, const Place& base, bool componentList)
{
    if (text.size() > kMaxDescriptionSize)
        Fail(TextStart(base),
             "the text is " + std::to_string(text.size()) + " bytes long, more than the " +
                 std::to_string(kMaxDescriptionSize) + " allowed");
    // The parser takes a NUL byte for the end of the text: what follows one would go unread.
    const std::size_t nul = text.find('\0');
    const std::string_view read = text.substr(0, nul);
    Builder builder(base, componentList);
    bool parsed = false;
    try {
        parsed = TJson::sax_parse(read.begin(), read.end(), &builder);
    } catch (const std::bad_alloc&) {
        Fail(builder.Here(), "not enough memory to read the text");
    } catch (const TJson::exception& e) {
        std::string detail = e.what();
        if (const auto end = detail.find("] "); end != std::string::npos)
            detail.erase(0, end + 2);
        Fail(builder.Here(), detail);
    }
    if (parsed && nul == std::string_view::npos)
        return std::move(builder.Result());
    // The parser counts the byte it stopped at from 1.
    const std::size_t stop =
        parsed ? read.size() : std::min<std::size_t>(builder.ErrorAt() > 0 ? builder.ErrorAt() - 1 : 0, read.size());
    Place at = builder.Here();
    if (nul != std::string_view::npos && stop >= nul) {
        SetLineAndColumn(at, text, nul);
        Fail(at, "syntax error: a NUL byte (character 0) stands in the text");
    }
    SetLineAndColumn(at, text, stop);
    Fail(at, SyntaxDetail(builder.Error()));
}

} // namespace dotlume::description
