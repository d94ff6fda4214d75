// The VCD reader: the header's signals, the pin map resolved against them, then the value
// changes, folded into one set of pin levels per time stamp and handed to the chosen output.

#include "Devices/Vcd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <unordered_map>

#include "Devices/VcdDecode.h"

namespace dotlume {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Text of the file as a message shows it: printable ASCII, other bytes as \xHH, cut at max.
std::string Printable(std::string_view text, std::size_t max = 200)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
    }
    return text.size() > max ? out + "..." : out;
}

std::string Quoted(std::string_view text) { return "'" + Printable(text, 60) + "'"; }

std::optional<std::uint64_t> ParseDecimal(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text)
        if (c < '0' || c > '9' || __builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, unsigned(c - '0'), &v))
            return std::nullopt;
    return v;
}

struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

enum class TSignalKind : std::uint8_t { Any, Vector };

// The signals of one identifier code, which several declarations may share: the narrowest of
// them bounds its values, and only the mapped ones are kept past the header, so a change costs
// the same however many names a code has.
struct TIdentifier {
    std::uint32_t Narrowest = 0;
    std::vector<std::uint32_t> Signals;
};

struct TSignal {
    std::string Path;  // scopes and reference joined with '.'
    std::string Reference;
    std::string Index; // "[7:0]", "[3]" or empty
    std::uint32_t Size = 1;
    bool Real = false;
    std::int64_t Msb = 0;
    std::int64_t Lsb = 0;
    std::vector<std::uint32_t> Mapped; // indices of the pins it feeds
};

struct TMappedPin {
    std::string Pin;
    std::string Signal;
    std::uint32_t SignalIndex = 0;
    std::optional<std::uint32_t> Bit; // the bit of the value, 0 at the right; whole signal if none
    std::uint8_t Width = 1;
    std::uint32_t Value = 0;
    bool Known = false;
    std::uint32_t Emitted = 0;
    bool EverEmitted = false;
    bool WarnedUnknown = false;
    bool Dirty = false;
};

// "D0..D7": pins of one prefix and consecutive numbers, the first for bit 0 of a vector.
struct TPinRange {
    std::string Prefix;
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
};

std::optional<TPinRange> ParsePinRange(std::string_view pin)
{
    const std::size_t dots = pin.find("..");
    if (dots == std::string_view::npos)
        return std::nullopt;
    const auto split = [](std::string_view end) {
        const std::size_t digits = end.find_last_not_of("0123456789") + 1;
        return std::pair{end.substr(0, digits), ParseDecimal(end.substr(digits))};
    };
    const auto [prefix, first] = split(pin.substr(0, dots));
    const auto [lastPrefix, last] = split(pin.substr(dots + 2));
    if (prefix.empty() || prefix != lastPrefix || !first || !last || *last < *first || *last - *first >= kMaxEventPins)
        return std::nullopt;
    return TPinRange{std::string(prefix), static_cast<std::uint32_t>(*first), static_cast<std::uint32_t>(*last - *first + 1)};
}

class TVcdReader {
public:
    TVcdReader(std::string_view source, const TVcdOptions& options)
        : source_(source)
        , options_(options)
    {
        output_.Device = options.Device;
        output_.Events = &capture_.Events;
        output_.Warn = [this](const TVcdPlace& at, std::string message) { Warn(at, std::move(message)); };
        output_.Fail = [this](const TVcdPlace& at, std::string message) { throw EVcdError(source_, at, std::move(message)); };
    }
    TVcdCapture Run(std::string_view text);

private:
    struct TToken {
        std::string_view Text;
        std::uint32_t Line = 0;
    };

    [[noreturn]] void Fail(std::uint32_t line, std::string message) const
    {
        TVcdPlace place = Here();
        place.Line = line;
        throw EVcdError(source_, place, std::move(message));
    }
    TVcdPlace Here() const { return TVcdPlace{line_, stamp_, nowNs_}; }
    void Warn(const TVcdPlace& at, std::string message);

    std::optional<TToken> Next();
    TToken NextOrFail(std::string_view what);
    std::vector<TToken> UntilEnd(const TToken& keyword);

    void ReadHeader();
    void ReadTimescale(const TToken& keyword);
    void ReadScope(const TToken& keyword);
    void ReadVar(const TToken& keyword);
    void ResolvePins();
    std::optional<std::uint32_t> FindSignal(std::string_view name, TSignalKind kind) const;
    void MapPin(const TVcdPin& pin);
    void MapBit(std::string_view name, TMappedPin& mapped);
    void MapRange(const TVcdPin& pin, const TPinRange& range);
    void AddPin(TMappedPin mapped);
    [[noreturn]] void FailUnknown(std::string_view name) const;
    [[noreturn]] void FailMap(const std::string& message) const { throw EVcdError(source_, {}, "pin map: " + message); }
    void StartDecoder();

    void ReadBody();
    void ReadStamp(const TToken& token);
    void ReadChange(const TToken& token);
    void Apply(const TToken& id, std::string_view value);
    void ApplyTo(std::uint32_t index, std::string_view value, std::uint32_t line);
    void Flush();
    void Decode(const TVcdPlace& at);
    std::optional<bool> Level(std::optional<std::size_t> pin) const;

    std::string source_;
    const TVcdOptions& options_;
    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint32_t line_ = 1;
    std::optional<std::uint64_t> stamp_;
    std::uint64_t nowNs_ = 0;
    std::uint64_t scaleMul_ = 1;
    std::uint64_t scaleDiv_ = 1;
    std::vector<std::string> scopes_;
    std::vector<TSignal> signals_;
    std::unordered_map<std::string, TIdentifier, THash, std::equal_to<>> ids_;
    std::vector<TMappedPin> pins_;
    std::vector<std::uint32_t> dirty_; // the pins changed since the last time stamp
    std::uint32_t changeLine_ = 0;
    // The decoder's pins: SDA, SCL or SCLK, MOSI, CS, DC.
    std::array<std::optional<std::size_t>, 4> bus_;
    TVcdCapture capture_;
    TDecodeOutput output_;
    std::unique_ptr<TI2cDecoder> i2c_;
    std::unique_ptr<TSpiDecoder> spi_;
};

void TVcdReader::Warn(const TVcdPlace& at, std::string message)
{
    if (capture_.Warnings.size() < kMaxVcdWarnings)
        capture_.Warnings.push_back(TVcdWarning{at, std::move(message)});
    ++capture_.WarningCount;
}

TVcdCapture TVcdReader::Run(std::string_view text)
{
    if (text.size() > kMaxVcdSize)
        throw EVcdError(source_, {}, "is larger than " + std::to_string(kMaxVcdSize) + " bytes");
    text_ = text;
    ReadHeader();
    ResolvePins();
    StartDecoder();
    ReadBody();
    Flush();
    const TVcdPlace end = Here();
    if (i2c_)
        i2c_->Finish(end);
    if (spi_)
        spi_->Finish(end);
    return std::move(capture_);
}

std::optional<TVcdReader::TToken> TVcdReader::Next()
{
    while (pos_ < text_.size() && IsSpace(text_[pos_]))
        line_ += text_[pos_++] == '\n' ? 1 : 0;
    if (pos_ >= text_.size())
        return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]))
        ++pos_;
    return TToken{text_.substr(start, pos_ - start), line_};
}

TVcdReader::TToken TVcdReader::NextOrFail(std::string_view what)
{
    if (std::optional<TToken> token = Next())
        return *token;
    Fail(line_, "the file ends where " + std::string(what) + " should be");
}

// The words of a section up to its $end.
std::vector<TVcdReader::TToken> TVcdReader::UntilEnd(const TToken& keyword)
{
    std::vector<TToken> words;
    for (std::optional<TToken> t = Next(); t; t = Next()) {
        if (t->Text == "$end")
            return words;
        if (words.size() < 64)
            words.push_back(*t);
    }
    Fail(keyword.Line, Quoted(keyword.Text) + " has no $end");
}

void TVcdReader::ReadHeader()
{
    for (std::optional<TToken> t = Next(); t; t = Next()) {
        if (t->Text == "$enddefinitions") {
            UntilEnd(*t);
            return;
        }
        if (t->Text == "$timescale")
            ReadTimescale(*t);
        else if (t->Text == "$scope")
            ReadScope(*t);
        else if (t->Text == "$upscope") {
            if (scopes_.empty())
                Fail(t->Line, "$upscope with no $scope open");
            scopes_.pop_back();
            UntilEnd(*t);
        } else if (t->Text == "$var")
            ReadVar(*t);
        else if (t->Text.size() > 1 && t->Text[0] == '$' && t->Text != "$end")
            UntilEnd(*t); // $date, $version, $comment and any other section
        else
            Fail(t->Line, Quoted(t->Text) + " before $enddefinitions: the header holds only $ sections");
    }
    Fail(line_, "the file has no $enddefinitions");
}

void TVcdReader::ReadTimescale(const TToken& keyword)
{
    std::string value;
    for (const TToken& t : UntilEnd(keyword))
        value += t.Text;
    struct TUnit {
        std::string_view Name;
        int Exponent; // of ten, in nanoseconds
    };
    static constexpr std::array<TUnit, 6> kUnits{{{"s", 9}, {"ms", 6}, {"us", 3}, {"ns", 0}, {"ps", -3}, {"fs", -6}}};
    const std::size_t digits = value.find_first_not_of("0123456789");
    const std::string_view number = std::string_view(value).substr(0, digits);
    const std::string_view unitName = digits == std::string::npos ? std::string_view{} : std::string_view(value).substr(digits);
    const int numberExponent = number == "1" ? 0 : number == "10" ? 1 : number == "100" ? 2 : -99;
    for (const TUnit& unit : kUnits) {
        if (unitName != unit.Name || numberExponent < 0)
            continue;
        const int e = unit.Exponent + numberExponent;
        std::uint64_t p = 1;
        for (int i = 0; i < (e < 0 ? -e : e); ++i)
            p *= 10;
        (e < 0 ? scaleDiv_ : scaleMul_) = p;
        return;
    }
    Fail(keyword.Line, "$timescale " + Quoted(value) + " is not 1, 10 or 100 and one of s, ms, us, ns, ps, fs");
}

void TVcdReader::ReadScope(const TToken& keyword)
{
    const std::vector<TToken> words = UntilEnd(keyword);
    if (words.size() != 2)
        Fail(keyword.Line, "$scope needs a type and a name before $end");
    if (scopes_.size() >= kMaxVcdScopeDepth)
        Fail(keyword.Line, "scopes nested deeper than " + std::to_string(kMaxVcdScopeDepth));
    scopes_.emplace_back(words[1].Text);
}

std::optional<std::int64_t> ParseIndex(std::string_view text)
{
    const bool negative = !text.empty() && text[0] == '-';
    const std::optional<std::uint64_t> v = ParseDecimal(negative ? text.substr(1) : text);
    if (!v || *v > (1u << 30))
        return std::nullopt;
    return negative ? -static_cast<std::int64_t>(*v) : static_cast<std::int64_t>(*v);
}

// "[7:0]" or "[3]" into the signal's range, when it fits its size.
void ReadRange(TSignal& s)
{
    s.Msb = static_cast<std::int64_t>(s.Size) - 1;
    s.Lsb = 0;
    if (s.Index.size() < 3 || s.Index.front() != '[' || s.Index.back() != ']')
        return;
    const std::string_view inside = std::string_view(s.Index).substr(1, s.Index.size() - 2);
    const std::size_t colon = inside.find(':');
    const std::optional<std::int64_t> msb = ParseIndex(inside.substr(0, colon));
    const std::optional<std::int64_t> lsb = colon == std::string_view::npos ? msb : ParseIndex(inside.substr(colon + 1));
    if (!msb || !lsb || (*msb > *lsb ? *msb - *lsb : *lsb - *msb) + 1 != static_cast<std::int64_t>(s.Size))
        return;
    s.Msb = *msb;
    s.Lsb = *lsb;
}

void TVcdReader::ReadVar(const TToken& keyword)
{
    const std::vector<TToken> words = UntilEnd(keyword);
    if (words.size() < 4)
        Fail(keyword.Line, "$var needs a type, a size, an identifier and a name before $end");
    const std::optional<std::uint64_t> size = ParseDecimal(words[1].Text);
    if (!size || *size == 0 || *size > kMaxVcdSignalBits)
        Fail(words[1].Line, "the size " + Quoted(words[1].Text) + " is not 1 to " + std::to_string(kMaxVcdSignalBits));
    if (signals_.size() >= kMaxVcdSignals)
        Fail(keyword.Line, "more than " + std::to_string(kMaxVcdSignals) + " signals");
    TSignal s;
    s.Size = static_cast<std::uint32_t>(*size);
    s.Real = words[0].Text == "real" || words[0].Text == "realtime";
    s.Reference = words[3].Text;
    for (std::size_t i = 4; i < words.size(); ++i)
        s.Index += words[i].Text;
    if (const std::size_t bracket = s.Reference.find('['); s.Index.empty() && bracket != std::string::npos && bracket > 0) {
        s.Index = s.Reference.substr(bracket);
        s.Reference.resize(bracket);
    }
    for (const std::string& scope : scopes_)
        s.Path += scope + '.';
    s.Path += s.Reference;
    ReadRange(s);
    const auto index = static_cast<std::uint32_t>(signals_.size());
    TIdentifier& id = ids_[std::string(words[2].Text)];
    if (id.Signals.empty() || s.Size < signals_[id.Narrowest].Size)
        id.Narrowest = index;
    id.Signals.push_back(index);
    signals_.push_back(std::move(s));
}

// name is base, or base and index.
bool NamedBy(std::string_view name, std::string_view base, std::string_view index)
{
    return name.substr(0, base.size()) == base && (name.size() == base.size() || name.substr(base.size()) == index);
}

// The signal of a name, by its path or, for a name without scopes, its reference alone.
std::optional<std::uint32_t> TVcdReader::FindSignal(std::string_view name, TSignalKind kind) const
{
    const bool shortName = name.find('.') == std::string_view::npos;
    std::vector<std::uint32_t> byPath;
    std::vector<std::uint32_t> byReference;
    for (std::uint32_t i = 0; i < signals_.size(); ++i) {
        const TSignal& s = signals_[i];
        if (kind == TSignalKind::Vector && s.Size < 2)
            continue;
        if (NamedBy(name, s.Path, s.Index))
            byPath.push_back(i);
        else if (shortName && NamedBy(name, s.Reference, s.Index))
            byReference.push_back(i);
    }
    const std::vector<std::uint32_t>& found = byPath.empty() ? byReference : byPath;
    if (found.size() > 1)
        throw EVcdError(source_, {}, "pin map: " + Quoted(name) + " names " + std::to_string(found.size()) +
                                         " signals, among them " + Printable(signals_[found[0]].Path) + " and " +
                                         Printable(signals_[found[1]].Path) + ": give the scopes");
    if (found.empty())
        return std::nullopt;
    return found[0];
}

void TVcdReader::MapPin(const TVcdPin& pin)
{
    TMappedPin mapped;
    mapped.Pin = pin.Pin;
    mapped.Signal = pin.Signal;
    if (const std::optional<TPinRange> range = ParsePinRange(pin.Pin)) {
        MapRange(pin, *range);
    } else if (const std::optional<std::uint32_t> whole = FindSignal(pin.Signal, TSignalKind::Any)) {
        mapped.SignalIndex = *whole;
        if (!signals_[*whole].Real && signals_[*whole].Size > 32)
            FailMap(Quoted(pin.Signal) + " has " + std::to_string(signals_[*whole].Size) +
                    " bits: map them to a pin range such as P0..P" + std::to_string(signals_[*whole].Size - 1) +
                    ", or one by one as name[i]");
        mapped.Width = static_cast<std::uint8_t>(std::min<std::uint32_t>(signals_[*whole].Size, 32));
        AddPin(std::move(mapped));
    } else {
        MapBit(pin.Signal, mapped);
        AddPin(std::move(mapped));
    }
}

// Bit i of a vector to the pin of number First + i.
void TVcdReader::MapRange(const TVcdPin& pin, const TPinRange& range)
{
    const std::optional<std::uint32_t> whole = FindSignal(pin.Signal, TSignalKind::Any);
    if (!whole)
        FailUnknown(pin.Signal);
    if (signals_[*whole].Size != range.Count)
        FailMap(Quoted(pin.Pin) + " are " + std::to_string(range.Count) + " pins for the " +
                std::to_string(signals_[*whole].Size) + "-bit signal " + Printable(signals_[*whole].Path));
    for (std::uint32_t i = 0; i < range.Count; ++i) {
        TMappedPin mapped;
        mapped.Pin = range.Prefix + std::to_string(range.First + i);
        mapped.Signal = pin.Signal;
        mapped.SignalIndex = *whole;
        mapped.Bit = i;
        AddPin(std::move(mapped));
    }
}

void TVcdReader::AddPin(TMappedPin mapped)
{
    if (!IsTracePinName(mapped.Pin))
        FailMap(Quoted(mapped.Pin) + " is not a pin name (a letter or '_', then letters, digits or _-.#/[])");
    for (const TMappedPin& other : pins_)
        if (other.Pin == mapped.Pin)
            FailMap("the pin " + Quoted(mapped.Pin) + " is mapped twice");
    if (signals_[mapped.SignalIndex].Real)
        FailMap(Quoted(mapped.Signal) + " is a real-valued signal, not a pin");
    if (pins_.size() >= kMaxEventPins)
        FailMap("more than " + std::to_string(kMaxEventPins) + " pins");
    signals_[mapped.SignalIndex].Mapped.push_back(static_cast<std::uint32_t>(pins_.size()));
    pins_.push_back(std::move(mapped));
}

void TVcdReader::FailUnknown(std::string_view name) const
{
    std::string known;
    for (std::size_t i = 0; i < signals_.size() && i < 8; ++i)
        known += (i ? ", " : "") + Printable(signals_[i].Path + signals_[i].Index);
    FailMap("no signal " + Quoted(name) + " in the file" +
            (known.empty() ? "" : " (it has " + known + (signals_.size() > 8 ? ", ...)" : ")")));
}

// "name[i]": bit i of a vector, numbered as its range.
void TVcdReader::MapBit(std::string_view name, TMappedPin& mapped)
{
    const std::size_t bracket = name.rfind('[');
    const std::optional<std::int64_t> bit = bracket == std::string_view::npos || name.back() != ']'
                                                ? std::nullopt
                                                : ParseIndex(name.substr(bracket + 1, name.size() - bracket - 2));
    const std::optional<std::uint32_t> vector = bit ? FindSignal(name.substr(0, bracket), TSignalKind::Vector) : std::nullopt;
    if (!vector)
        FailUnknown(name);
    const TSignal& s = signals_[*vector];
    if (*bit < std::min(s.Msb, s.Lsb) || *bit > std::max(s.Msb, s.Lsb))
        FailMap(Quoted(name) + " is outside the bits [" + std::to_string(s.Msb) + ":" + std::to_string(s.Lsb) + "] of " + Printable(s.Path));
    mapped.SignalIndex = *vector;
    mapped.Bit = static_cast<std::uint32_t>(*bit > s.Lsb ? *bit - s.Lsb : s.Lsb - *bit);
}

void TVcdReader::ResolvePins()
{
    if (!options_.Device.empty() && !IsTraceDeviceName(options_.Device))
        throw EVcdError(source_, {}, Quoted(options_.Device) + " is not a device name");
    for (const TVcdPin& pin : options_.Pins)
        MapPin(pin);
    for (auto& [code, id] : ids_)
        std::erase_if(id.Signals, [this](std::uint32_t s) { return signals_[s].Mapped.empty(); });
}

std::optional<std::size_t> FindPin(const std::vector<TMappedPin>& pins, std::string_view name)
{
    for (std::size_t i = 0; i < pins.size(); ++i)
        if (pins[i].Pin == name)
            return i;
    return std::nullopt;
}

void TVcdReader::StartDecoder()
{
    const auto require = [&](std::initializer_list<std::string_view> names, const char* bus) {
        for (std::string_view name : names)
            if (!FindPin(pins_, name))
                throw EVcdError(source_, {}, std::string("pin map: ") + bus + " decoding needs the pin " + std::string(name));
    };
    if (options_.Decode == TVcdDecode::I2c) {
        require({"SDA", "SCL"}, "I2C");
        bus_ = {FindPin(pins_, "SDA"), FindPin(pins_, "SCL")};
        i2c_ = std::make_unique<TI2cDecoder>(output_);
    } else if (options_.Decode == TVcdDecode::Spi) {
        require({"SCLK", "MOSI"}, "SPI");
        bus_ = {FindPin(pins_, "SCLK"), FindPin(pins_, "MOSI"), FindPin(pins_, "CS"), FindPin(pins_, "DC")};
        spi_ = std::make_unique<TSpiDecoder>(output_, options_.SpiMode, options_.SpiLoad, bus_[3].has_value());
    }
}

void TVcdReader::ReadBody()
{
    std::optional<TToken> dump;
    for (std::optional<TToken> t = Next(); t; t = Next()) {
        const std::string_view w = t->Text;
        if (w[0] == '#') {
            ReadStamp(*t);
        } else if (w == "$end") {
            if (!dump)
                Fail(t->Line, "$end with no section open");
            dump.reset();
        } else if (w == "$dumpvars" || w == "$dumpon" || w == "$dumpoff" || w == "$dumpall") {
            if (dump)
                Fail(t->Line, Quoted(w) + " inside " + Quoted(dump->Text) + ", which has no $end yet");
            dump = t;
        } else if (w == "$comment") {
            UntilEnd(*t);
        } else if (w[0] == '$') {
            Fail(t->Line, "unknown keyword " + Quoted(w));
        } else {
            ReadChange(*t);
        }
    }
    if (dump)
        Fail(dump->Line, Quoted(dump->Text) + " has no $end");
}

void TVcdReader::ReadStamp(const TToken& token)
{
    const std::optional<std::uint64_t> stamp = ParseDecimal(token.Text.substr(1));
    if (!stamp)
        Fail(token.Line, Quoted(token.Text) + " is not a time stamp (# and a whole number)");
    if (stamp_ && *stamp < *stamp_)
        Fail(token.Line, "the time stamp " + Quoted(token.Text) + " goes back in time");
    if (stamp_ && *stamp == *stamp_)
        return;
    Flush();
    std::uint64_t ns = 0;
    if (__builtin_mul_overflow(*stamp, scaleMul_, &ns))
        Fail(token.Line, "the time stamp " + Quoted(token.Text) + " is past the largest time in nanoseconds");
    stamp_ = stamp;
    nowNs_ = ns / scaleDiv_;
}

bool IsLevel(char c) { return std::string_view("01xXzZ").find(c) != std::string_view::npos; }

void TVcdReader::ReadChange(const TToken& token)
{
    const char c = token.Text[0];
    if (IsLevel(c)) {
        if (token.Text.size() < 2)
            Fail(token.Line, "the value " + Quoted(token.Text) + " has no identifier after it");
        Apply(TToken{token.Text.substr(1), token.Line}, token.Text.substr(0, 1));
    } else if (c == 'b' || c == 'B') {
        const std::string_view value = token.Text.substr(1);
        for (char bit : value)
            if (!IsLevel(bit))
                Fail(token.Line, Quoted(token.Text) + " is not a vector value (b and 0, 1, x, z)");
        if (value.empty())
            Fail(token.Line, "the vector value 'b' has no bits");
        Apply(NextOrFail("the identifier of " + Quoted(token.Text)), value);
    } else if (c == 'r' || c == 'R') {
        const TToken id = NextOrFail("the identifier of " + Quoted(token.Text));
        const auto found = ids_.find(id.Text);
        if (found == ids_.end())
            Fail(id.Line, "unknown identifier " + Quoted(id.Text));
        for (std::uint32_t s : found->second.Signals)
            if (!signals_[s].Mapped.empty())
                Fail(token.Line, "the real value " + Quoted(token.Text) + " for the mapped signal " + Printable(signals_[s].Path));
    } else {
        Fail(token.Line, Quoted(token.Text) + " is not a value change, a time stamp or a keyword");
    }
}

void TVcdReader::Apply(const TToken& id, std::string_view value)
{
    const auto found = ids_.find(id.Text);
    if (found == ids_.end())
        Fail(id.Line, "unknown identifier " + Quoted(id.Text));
    const TSignal& narrowest = signals_[found->second.Narrowest];
    if (value.size() > narrowest.Size)
        Fail(id.Line, "the value of " + std::to_string(value.size()) + " bits is wider than the " +
                          std::to_string(narrowest.Size) + "-bit signal " + Printable(narrowest.Path));
    for (std::uint32_t index : found->second.Signals)
        for (std::uint32_t pin : signals_[index].Mapped)
            ApplyTo(pin, value, id.Line);
}

// Bit p of value, 0 at the right; a value shorter than its signal is widened with 0, or with its
// leftmost x or z.
char BitOf(std::string_view value, std::uint32_t p)
{
    if (p < value.size())
        return value[value.size() - 1 - p];
    return value[0] == '1' ? '0' : value[0];
}

void TVcdReader::ApplyTo(std::uint32_t index, std::string_view value, std::uint32_t line)
{
    TMappedPin& pin = pins_[index];
    std::uint32_t v = 0;
    bool unknown = false;
    const std::uint32_t first = pin.Bit.value_or(0);
    for (std::uint32_t p = 0; p < (pin.Bit ? 1u : pin.Width); ++p) {
        const char bit = BitOf(value, first + p);
        v |= (bit == '1' ? 1u : 0u) << p;
        unknown = unknown || (bit != '0' && bit != '1');
    }
    if (unknown && !pin.WarnedUnknown) {
        pin.WarnedUnknown = true;
        Warn(TVcdPlace{line, stamp_, nowNs_}, "the signal " + Quoted(pin.Signal) + " is x or z: read as 0, here and later");
    }
    pin.Value = v;
    pin.Known = true;
    if (dirty_.empty())
        changeLine_ = line;
    if (!pin.Dirty)
        dirty_.push_back(index);
    pin.Dirty = true;
}

std::optional<bool> TVcdReader::Level(std::optional<std::size_t> pin) const
{
    if (!pin || !pins_[*pin].Known)
        return std::nullopt;
    return pins_[*pin].Value != 0;
}

// The pins that changed at the time stamp, in the order of the map, to the chosen output.
void TVcdReader::Flush()
{
    std::sort(dirty_.begin(), dirty_.end());
    TPinChange change;
    for (std::uint32_t index : dirty_) {
        TMappedPin& pin = pins_[index];
        pin.Dirty = false;
        if (pin.EverEmitted && pin.Value == pin.Emitted)
            continue;
        change.Levels.push_back(TPinLevel{pin.Pin, pin.Value, pin.Width});
        pin.Emitted = pin.Value;
        pin.EverEmitted = true;
    }
    dirty_.clear();
    if (change.Levels.empty())
        return;
    const TVcdPlace at{changeLine_, stamp_, nowNs_};
    if (i2c_ || spi_)
        Decode(at);
    else
        output_.Emit(at, std::move(change));
}

void TVcdReader::Decode(const TVcdPlace& at)
{
    if (i2c_) {
        const std::optional<bool> sda = Level(bus_[0]), scl = Level(bus_[1]);
        if (sda && scl)
            i2c_->Step(*sda, *scl, at);
        return;
    }
    const std::optional<bool> sclk = Level(bus_[0]), mosi = Level(bus_[1]), cs = Level(bus_[2]), dc = Level(bus_[3]);
    // CS and DC may be left out of the map, but not be unknown when they are in it.
    if (sclk && mosi && (cs || !bus_[2]) && (dc || !bus_[3]))
        spi_->Step(*sclk, *mosi, cs.value_or(false), dc.value_or(false), at);
}

} // namespace

EVcdError::EVcdError(std::string source, TVcdPlace place, std::string message)
    : Exception(FormatVcdPlace(source, place) + ": " + message)
    , source_(std::move(source))
    , place_(place)
    , message_(std::move(message))
{
}

std::string FormatVcdPlace(std::string_view source, const TVcdPlace& place)
{
    std::string text(source);
    if (place.Line > 0)
        text += ':' + std::to_string(place.Line);
    if (place.Line > 0 && place.Stamp)
        text += " (#" + std::to_string(*place.Stamp) + " = " + std::to_string(place.TimeNs) + " ns)";
    return text;
}

TVcdCapture ReadVcd(std::string_view text, const TVcdOptions& options, std::string_view source)
{
    return TVcdReader(source, options).Run(text);
}

TVcdCapture ReadVcdFile(const std::string& path, const TVcdOptions& options)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EVcdError(path, {}, std::string("cannot be opened: ") + std::strerror(errno));
    std::string text;
    std::array<char, 1 << 16> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxVcdSize)
            throw EVcdError(path, {}, "is larger than " + std::to_string(kMaxVcdSize) + " bytes");
    }
    if (in.bad())
        throw EVcdError(path, {}, "cannot be read");
    return ReadVcd(text, options, path);
}

} // namespace dotlume
