#include "Dotlume/DescriptionParse.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Dotlume/PropertyValues.h"

namespace dotlume::description {

namespace {

// Deeper nesting than this is refused while parsing.
constexpr std::size_t kMaxNesting = 64;

using values::PointerToken;
using values::Quoted;

// Follows the parser to say where it stands: the component and property of an error, and
// duplicate keys, which the parser itself would quietly merge.
class ParseTracker {
public:
    explicit ParseTracker(Place base, bool componentList) : base_(std::move(base)), list_(componentList) {}

    bool operator()(int, TJson::parse_event_t event, TJson& parsed)
    {
        switch (event) {
        case TJson::parse_event_t::object_start:
        case TJson::parse_event_t::array_start:
            Enter();
            if (frames_.size() >= kMaxNesting)
                Fail(Here(), "nested more than " + std::to_string(kMaxNesting) + " levels deep");
            frames_.push_back({event == TJson::parse_event_t::array_start, 0, {}, {}});
            if (list_ && frames_.size() == 3)
                name_.clear();
            break;
        case TJson::parse_event_t::object_end:
        case TJson::parse_event_t::array_end:
            frames_.pop_back();
            break;
        case TJson::parse_event_t::key: {
            Frame& f = frames_.back();
            f.Key = parsed.get<std::string>();
            if (!f.Keys.insert(f.Key).second)
                Fail(Here(), "the key " + Quoted(f.Key) + " stands twice in one object");
            break;
        }
        case TJson::parse_event_t::value:
            Enter();
            if (list_ && frames_.size() == 3 && frames_[2].Key == "name" && parsed.is_string())
                name_ = parsed.get<std::string>();
            break;
        }
        return true;
    }

    // The component and property the parser is in, and the JSON path it has reached.
    Place Here() const
    {
        Place p = base_;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            const Frame& f = frames_[i];
            if (f.Array) {
                if (f.Count > 0)
                    p.Where += "/" + std::to_string(f.Count - 1);
            } else if (!f.Key.empty()) {
                p.Where += "/" + PointerToken(f.Key);
            }
        }
        if (list_ && frames_.size() >= 3 && frames_[1].Array && frames_[1].Count > 0)
            p.Component = name_.empty() ? "component " + std::to_string(frames_[1].Count - 1) : name_;
        if (list_ && frames_.size() >= 4 && frames_[2].Key == "properties")
            p.Property = frames_[3].Key;
        return p;
    }

private:
    struct Frame {
        bool Array;
        std::size_t Count; // elements of an array entered so far
        std::string Key;
        std::set<std::string> Keys;
    };

    void Enter()
    {
        if (!frames_.empty() && frames_.back().Array)
            ++frames_.back().Count;
    }

    Place base_;
    bool list_;
    std::vector<Frame> frames_;
    std::string name_;
};

} // namespace

Place At(const Place& p, std::string_view key) { return {p.Component, p.Property, values::Pointer(p.Where, key)}; }
Place At(const Place& p, std::size_t index) { return {p.Component, p.Property, values::Pointer(p.Where, index)}; }

void Fail(const Place& at, const std::string& problem)
{
    std::string who = at.Component.empty() ? "description" : at.Component;
    if (!at.Property.empty())
        who += "." + at.Property;
    const std::string where = at.Where.empty() ? "the top level" : at.Where;
    throw EDescriptionError(who + ": " + problem + " (at " + where + ")");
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
        Fail({base.Component, base.Property, "the start"},
             "the text is " + std::to_string(text.size()) + " bytes long, more than the " +
                 std::to_string(kMaxDescriptionSize) + " allowed");
    ParseTracker tracker(base, componentList);
    try {
        return TJson::parse(text.begin(), text.end(),
                            [&tracker](int depth, TJson::parse_event_t e, TJson& parsed) { return tracker(depth, e, parsed); });
    } catch (const TJson::parse_error& e) {
        // The parser counts the byte it stopped at from 1.
        const std::size_t stop = std::min<std::size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        std::size_t line = 1, lineStart = 0;
        for (std::size_t i = 0; i < stop; ++i)
            if (text[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        std::string detail = e.what();
        const auto colon = detail.find(": ", detail.find("parse error"));
        if (colon != std::string::npos)
            detail.erase(0, colon + 2);
        Place at = tracker.Here();
        at.Where = "line " + std::to_string(line) + ", column " + std::to_string(stop - lineStart + 1);
        Fail(at, detail.starts_with("syntax error") ? detail : "syntax error: " + detail);
    } catch (const TJson::out_of_range&) {
        // A number beyond what a double holds, such as 1e999.
        Fail(tracker.Here(), "a number is too large");
    } catch (const TJson::exception& e) {
        std::string detail = e.what();
        if (const auto end = detail.find("] "); end != std::string::npos)
            detail.erase(0, end + 2);
        Fail(tracker.Here(), detail);
    }
}

} // namespace dotlume::description
