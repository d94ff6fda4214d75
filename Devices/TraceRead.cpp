// The trace reader: one pass over the lines, each split into words and read by the statement
// its first word names. Every error stops the read with its line and column.

#include <array>
#include <limits>

#include "Devices/Trace.h"

namespace dotlume {

namespace {

struct TWord {
    std::string_view Text;
    std::uint32_t Column = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Hex2(unsigned value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {'0', 'x', kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// A word of the line in quotes, printable ASCII, other bytes as \xHH.
std::string Quoted(std::string_view text)
{
    std::string out = "'";
    for (std::size_t i = 0; i < text.size() && i < 40; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "\\x" + Hex2(c).substr(2);
    }
    return out + (text.size() > 40 ? "...'" : "'");
}

int DigitValue(char c, int base)
{
    int v = 99;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

// A number in 0x.., 0b.. or decimal, with the count of its digits; nullopt for no number or one
// above 32 bits.
struct TNumber {
    std::uint64_t Value = 0;
    int Base = 10;
    std::size_t Digits = 0;
};

std::optional<TNumber> ParseNumber(std::string_view text)
{
    TNumber n;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        n.Base = 16;
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B'))
        n.Base = 2;
    const std::string_view digits = n.Base == 10 ? text : text.substr(2);
    if (digits.empty() || digits.size() > 32)
        return std::nullopt;
    for (char c : digits) {
        const int d = DigitValue(c, n.Base);
        if (d < 0)
            return std::nullopt;
        n.Value = n.Value * static_cast<unsigned>(n.Base) + static_cast<unsigned>(d);
        if (n.Value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    n.Digits = digits.size();
    return n;
}

class TTraceReader {
public:
    explicit TTraceReader(std::string_view source)
        : source_(source)
    {
    }
    std::vector<TTraceEvent> Run(std::string_view text);

private:
    using TStatement = void (TTraceReader::*)(const TWord&);
    struct TKeyword {
        std::string_view Name;
        TStatement Read;
    };
    static const std::array<TKeyword, 10> kStatements;

    [[noreturn]] void Fail(std::uint32_t column, std::string message) const
    {
        throw ETraceError(source_, lineNo_, column, std::move(message));
    }
    [[noreturn]] void Fail(const TWord& word, std::string message) const { Fail(word.Column, std::move(message)); }

    void ReadLine(std::string_view line);
    std::optional<TWord> Next();
    std::optional<TWord> NextString();
    void ExpectEnd();
    void ReadTime(const TWord& word);
    std::uint64_t ParseDuration(const TWord& word, std::string_view text) const;
    std::uint32_t Value(const TWord& word, std::uint32_t max, std::string_view what) const;
    void Add(TTracePayload payload);
    std::vector<std::uint8_t> Bytes(std::optional<TWord> word, std::string_view statement);

    void ReadCommand(const TWord& keyword);
    void ReadData(const TWord& keyword);
    void ReadText(const TWord& keyword);
    void ReadReads(const TWord& keyword);
    void ReadPins(const TWord& keyword);
    TPinLevel PinLevel(const TWord& word) const;
    void ReadI2c(const TWord& keyword);
    void ReadSpi(const TWord& keyword);
    void ReadSpi16(const TWord& keyword);
    void ReadSpiWords(const TWord& keyword, TSpiWord size);
    void ReadLoad(const TWord& keyword);
    void ReadDevice(const TWord& keyword);

    std::string source_;
    std::uint32_t lineNo_ = 0;
    std::string_view line_;
    std::size_t pos_ = 0;
    std::uint64_t now_ = 0;
    std::string device_;
    std::string lineDevice_;
    bool prefixed_ = false;
    std::vector<TTraceEvent> events_;
};

const std::array<TTraceReader::TKeyword, 10> TTraceReader::kStatements{{
    {"cmd", &TTraceReader::ReadCommand},
    {"data", &TTraceReader::ReadData},
    {"text", &TTraceReader::ReadText},
    {"read", &TTraceReader::ReadReads},
    {"pins", &TTraceReader::ReadPins},
    {"i2c", &TTraceReader::ReadI2c},
    {"spi", &TTraceReader::ReadSpi},
    {"spi16", &TTraceReader::ReadSpi16},
    {"load", &TTraceReader::ReadLoad},
    {"device", &TTraceReader::ReadDevice},
}};

std::vector<TTraceEvent> TTraceReader::Run(std::string_view text)
{
    if (text.size() > kMaxTraceSize)
        throw ETraceError(source_, 0, 0, "is larger than " + std::to_string(kMaxTraceSize) + " bytes");
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++lineNo_;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kMaxTraceLine)
            Fail(1, "the line is longer than " + std::to_string(kMaxTraceLine) + " bytes");
        ReadLine(line);
        start = end + 1;
    }
    return std::move(events_);
}

void TTraceReader::ReadLine(std::string_view line)
{
    line_ = line;
    pos_ = 0;
    std::optional<TWord> word = Next();
    if (word && (word->Text[0] == '@' || word->Text[0] == '+')) {
        ReadTime(*word);
        word = Next();
    }
    if (!word)
        return;
    lineDevice_ = device_;
    prefixed_ = word->Text.size() > 1 && word->Text.back() == ':';
    if (prefixed_) {
        const std::string_view name = word->Text.substr(0, word->Text.size() - 1);
        if (!IsTraceDeviceName(name))
            Fail(*word, Quoted(name) + " is not a device name (a letter or '_', then letters, digits, '_', '-', '.')");
        lineDevice_ = name;
        const TWord prefix = *word;
        word = Next();
        if (!word)
            Fail(prefix, Quoted(prefix.Text) + " needs a statement after it");
    }
    for (const TKeyword& keyword : kStatements)
        if (word->Text == keyword.Name)
            return (this->*keyword.Read)(*word);
    Fail(*word, "unknown statement " + Quoted(word->Text) +
                    " (cmd, data, text, read, pins, i2c, spi, spi16, load, device, or a time @.. or +..)");
}

// The next word of the line; a word that begins with '#' ends the line.
std::optional<TWord> TTraceReader::Next()
{
    while (pos_ < line_.size() && IsBlank(line_[pos_]))
        ++pos_;
    if (pos_ >= line_.size() || line_[pos_] == '#')
        return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) {
        const auto c = static_cast<unsigned char>(line_[pos_]);
        if (c < 0x20 || c >= 0x7F)
            Fail(static_cast<std::uint32_t>(pos_ + 1), "the character " + Hex2(c) + " has no place outside a string or comment");
        ++pos_;
    }
    return TWord{line_.substr(start, pos_ - start), static_cast<std::uint32_t>(start + 1)};
}

// A quoted string as one word, the quotes and escapes as written.
std::optional<TWord> TTraceReader::NextString()
{
    while (pos_ < line_.size() && IsBlank(line_[pos_]))
        ++pos_;
    if (pos_ >= line_.size() || line_[pos_] != '"')
        return Next();
    const std::size_t start = pos_++;
    while (pos_ < line_.size() && line_[pos_] != '"')
        pos_ += line_[pos_] == '\\' ? 2 : 1;
    if (pos_ >= line_.size())
        Fail(static_cast<std::uint32_t>(start + 1), "the string has no closing '\"'");
    ++pos_;
    if (pos_ < line_.size() && !IsBlank(line_[pos_]))
        Fail(static_cast<std::uint32_t>(pos_ + 1), "a blank must follow the closing '\"'");
    return TWord{line_.substr(start, pos_ - start), static_cast<std::uint32_t>(start + 1)};
}

void TTraceReader::ExpectEnd()
{
    if (const std::optional<TWord> extra = Next())
        Fail(*extra, "unexpected " + Quoted(extra->Text) + " at the end of the statement");
}

void TTraceReader::ReadTime(const TWord& word)
{
    const std::uint64_t t = ParseDuration(word, word.Text.substr(1));
    if (word.Text[0] == '+') {
        if (t > std::numeric_limits<std::uint64_t>::max() - now_)
            Fail(word, Quoted(word.Text) + " goes past the largest time a trace holds, " +
                           FormatTraceTime(std::numeric_limits<std::uint64_t>::max()));
        now_ += t;
        return;
    }
    if (t < now_)
        Fail(word, Quoted(word.Text) + " goes back in time: the trace is at " + FormatTraceTime(now_) + " already");
    now_ = t;
}

// digits[.digits][unit] as nanoseconds, exactly.
std::uint64_t TTraceReader::ParseDuration(const TWord& word, std::string_view text) const
{
    struct TUnit {
        std::string_view Name;
        std::uint64_t Ns;
        std::size_t Digits;
    };
    static constexpr std::array<TUnit, 4> kUnits{{{"ns", 1, 0}, {"us", 1000, 3}, {"ms", 1000000, 6}, {"s", 1000000000, 9}}};
    std::size_t end = 0;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.'))
        ++end;
    const std::string_view number = text.substr(0, end);
    const std::string_view unitName = text.substr(end);
    const TUnit* unit = unitName.empty() ? &kUnits[1] : nullptr;
    for (const TUnit& u : kUnits)
        if (unitName == u.Name)
            unit = &u;
    if (!unit)
        Fail(word, Quoted(word.Text) + " has no unit of ns, us, ms or s");
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
    if (whole.empty() || frac.find('.') != std::string_view::npos || (dot != std::string_view::npos && frac.empty()))
        Fail(word, Quoted(word.Text) + " is not a time (a number, a fraction if needed, and ns, us, ms or s)");
    while (!frac.empty() && frac.back() == '0')
        frac.remove_suffix(1);
    if (frac.size() > unit->Digits)
        Fail(word, Quoted(word.Text) + " is finer than a nanosecond");
    std::uint64_t ns = 0;
    bool overflow = whole.size() > 20;
    for (char c : whole)
        overflow = overflow || __builtin_mul_overflow(ns, 10u, &ns) || __builtin_add_overflow(ns, unsigned(c - '0'), &ns);
    overflow = overflow || __builtin_mul_overflow(ns, unit->Ns, &ns);
    std::uint64_t fracNs = 0;
    for (std::size_t i = 0; i < unit->Digits; ++i)
        fracNs = fracNs * 10 + (i < frac.size() ? unsigned(frac[i] - '0') : 0u);
    if (overflow || __builtin_add_overflow(ns, fracNs, &ns))
        Fail(word, Quoted(word.Text) + " goes past the largest time a trace holds, " +
                       FormatTraceTime(std::numeric_limits<std::uint64_t>::max()));
    return ns;
}

std::uint32_t TTraceReader::Value(const TWord& word, std::uint32_t max, std::string_view what) const
{
    const std::optional<TNumber> n = ParseNumber(word.Text);
    if (!n)
        Fail(word, Quoted(word.Text) + " is not a number (0x.., 0b.. or decimal)");
    if (n->Value > max)
        Fail(word, Quoted(word.Text) + " is more than " + std::string(what) + " (" + std::to_string(max) + ")");
    return static_cast<std::uint32_t>(n->Value);
}

void TTraceReader::Add(TTracePayload payload)
{
    if (events_.size() >= kMaxTraceEvents)
        Fail(1, "the trace has more than " + std::to_string(kMaxTraceEvents) + " events");
    events_.push_back(TTraceEvent{now_, lineDevice_, std::move(payload), lineNo_});
}

// The bytes from word to the end of the line; at least one.
std::vector<std::uint8_t> TTraceReader::Bytes(std::optional<TWord> word, std::string_view statement)
{
    std::vector<std::uint8_t> bytes;
    if (!word)
        Fail(static_cast<std::uint32_t>(pos_ + 1), "'" + std::string(statement) + "' needs at least one byte");
    for (; word; word = Next()) {
        if (bytes.size() >= kMaxEventBytes)
            Fail(*word, "more than " + std::to_string(kMaxEventBytes) + " bytes in one statement");
        bytes.push_back(static_cast<std::uint8_t>(Value(*word, 255, "a byte")));
    }
    return bytes;
}

void TTraceReader::ReadCommand(const TWord& keyword) { Add(TBusCommand{Bytes(Next(), keyword.Text)}); }

void TTraceReader::ReadData(const TWord& keyword) { Add(TBusData{Bytes(Next(), keyword.Text)}); }

void TTraceReader::ReadReads(const TWord& keyword)
{
    const std::optional<TWord> which = Next();
    TBusRead read;
    if (which && which->Text == "data")
        read.Register = TReadRegister::Data;
    else if (!which || which->Text != "status")
        Fail(which ? which->Column : keyword.Column, "'read' needs 'status' or 'data' after it");
    if (const std::optional<TWord> count = Next()) {
        read.Count = Value(*count, kMaxReadCount, "the most reads of one statement");
        if (read.Count == 0)
            Fail(*count, "a read count is at least 1");
        ExpectEnd();
    }
    Add(read);
}

void TTraceReader::ReadLoad(const TWord&)
{
    ExpectEnd();
    Add(TSpiLoad{});
}

void TTraceReader::ReadDevice(const TWord& keyword)
{
    if (prefixed_)
        Fail(keyword, "'device' takes no device prefix");
    const std::optional<TWord> name = Next();
    if (name && !IsTraceDeviceName(name->Text))
        Fail(*name, Quoted(name->Text) + " is not a device name (a letter or '_', then letters, digits, '_', '-', '.')");
    ExpectEnd();
    device_ = name ? std::string(name->Text) : std::string();
}

void TTraceReader::ReadText(const TWord& keyword)
{
    const std::optional<TWord> word = NextString();
    if (!word || word->Text[0] != '"')
        Fail(word ? word->Column : keyword.Column, "'text' needs a string in double quotes");
    ExpectEnd();
    std::vector<std::uint8_t> bytes;
    const std::string_view s = word->Text.substr(1, word->Text.size() - 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto column = static_cast<std::uint32_t>(word->Column + 1 + i);
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c >= 0x7F)
            Fail(column, "the character " + Hex2(c) + " in a string: write it as \\x" + Hex2(c).substr(2));
        if (bytes.size() >= kMaxEventBytes)
            Fail(column, "more than " + std::to_string(kMaxEventBytes) + " bytes in one statement");
        if (c != '\\') {
            bytes.push_back(c);
            continue;
        }
        const char e = ++i < s.size() ? s[i] : '\0';
        static constexpr std::string_view kFrom = "\\\"nrt0", kTo = "\\\"\n\r\t";
        if (const std::size_t k = kFrom.find(e); e != '\0' && k != std::string_view::npos) {
            bytes.push_back(k < kTo.size() ? static_cast<std::uint8_t>(kTo[k]) : 0);
        } else if (e == 'x' && i + 2 < s.size() && DigitValue(s[i + 1], 16) >= 0 && DigitValue(s[i + 2], 16) >= 0) {
            bytes.push_back(static_cast<std::uint8_t>(DigitValue(s[i + 1], 16) * 16 + DigitValue(s[i + 2], 16)));
            i += 2;
        } else {
            Fail(column, "unknown escape " + Quoted(s.substr(i - 1, e == 'x' ? 4 : 2)) +
                             " (\\\\ \\\" \\n \\r \\t \\0 or \\x and two hex digits)");
        }
    }
    if (bytes.empty())
        Fail(*word, "'text' needs at least one character");
    Add(TBusData{std::move(bytes)});
}

void TTraceReader::ReadPins(const TWord& keyword)
{
    std::optional<TWord> word = Next();
    if (!word)
        Fail(keyword, "'pins' needs at least one NAME=VALUE");
    TPinChange change;
    for (; word; word = Next()) {
        if (change.Levels.size() >= kMaxEventPins)
            Fail(*word, "more than " + std::to_string(kMaxEventPins) + " pins in one statement");
        TPinLevel level = PinLevel(*word);
        for (const TPinLevel& other : change.Levels)
            if (other.Name == level.Name)
                Fail(*word, "the pin " + Quoted(level.Name) + " is given twice");
        change.Levels.push_back(std::move(level));
    }
    Add(std::move(change));
}

TPinLevel TTraceReader::PinLevel(const TWord& word) const
{
    const std::size_t eq = word.Text.find('=');
    if (eq == std::string_view::npos)
        Fail(word, Quoted(word.Text) + " is not NAME=VALUE");
    const std::string_view name = word.Text.substr(0, eq);
    const std::string_view value = word.Text.substr(eq + 1);
    if (!IsTracePinName(name))
        Fail(word, Quoted(name) + " is not a pin name (a letter or '_', then letters, digits or _-.#/[])");
    const std::optional<TNumber> n = ParseNumber(value);
    const TWord valueWord{value, static_cast<std::uint32_t>(word.Column + eq + 1)};
    if (!n)
        Fail(valueWord, Quoted(word.Text) + " has no value 0 or 1, or bus value 0x.. or 0b..");
    if (n->Base == 10) {
        if (n->Value > 1)
            Fail(word, Quoted(word.Text) + " is not 0 or 1 (a bus value is written 0x.. or 0b..)");
        return TPinLevel{std::string(name), static_cast<std::uint32_t>(n->Value), 1};
    }
    const std::size_t width = n->Digits * (n->Base == 16 ? 4 : 1);
    if (width > 32)
        Fail(valueWord, Quoted(word.Text) + " is wider than 32 pins");
    return TPinLevel{std::string(name), static_cast<std::uint32_t>(n->Value), static_cast<std::uint8_t>(width)};
}

void TTraceReader::ReadI2c(const TWord& keyword)
{
    TI2cTransfer t;
    std::optional<TWord> word = Next();
    if (word && word->Text == "restart") {
        t.Start = TI2cStart::Repeated;
        word = Next();
    }
    if (word && word->Text == "10bit") {
        t.Addressing = TI2cAddressing::Bits10;
        word = Next();
    }
    if (!word)
        Fail(keyword, "'i2c' needs an address");
    const bool tenBit = t.Addressing == TI2cAddressing::Bits10;
    if (!tenBit && ParseNumber(word->Text) && ParseNumber(word->Text)->Value > 0x7F)
        Fail(*word, Quoted(word->Text) + " is more than a 7-bit address (write '10bit' before a 10-bit one)");
    t.Address = static_cast<std::uint16_t>(Value(*word, tenBit ? 0x3FF : 0x7F, "a 10-bit address"));
    word = Next();
    if (word && word->Text == "read") {
        t.Direction = TI2cDirection::Read;
        word = Next();
    }
    for (; word; word = Next()) {
        if (word->Text != "nack") {
            if (t.Bytes.size() >= kMaxEventBytes)
                Fail(*word, "more than " + std::to_string(kMaxEventBytes) + " bytes in one statement");
            t.Bytes.push_back(static_cast<std::uint8_t>(Value(*word, 255, "a byte")));
        } else if (t.NackAt) {
            Fail(*word, "a second 'nack' in one transaction");
        } else {
            t.NackAt = t.Bytes.size();
        }
    }
    Add(std::move(t));
}

void TTraceReader::ReadSpi(const TWord& keyword) { ReadSpiWords(keyword, TSpiWord::Bits8); }

void TTraceReader::ReadSpi16(const TWord& keyword) { ReadSpiWords(keyword, TSpiWord::Bits16); }

void TTraceReader::ReadSpiWords(const TWord& keyword, TSpiWord size)
{
    TSpiTransfer t;
    t.Word = size;
    std::optional<TWord> word = Next();
    if (word && word->Text.substr(0, 3) == "dc=") {
        if (word->Text != "dc=0" && word->Text != "dc=1")
            Fail(*word, Quoted(word->Text) + " is not dc=0 or dc=1");
        t.Dc = word->Text == "dc=0" ? TSpiDc::Command : TSpiDc::Data;
        word = Next();
    }
    bool load = false;
    for (; word; word = Next()) {
        if (load)
            Fail(*word, "unexpected " + Quoted(word->Text) + " after 'load'");
        if (word->Text == "load") {
            load = true;
            continue;
        }
        if (t.Bytes.size() >= kMaxEventBytes)
            Fail(*word, "more than " + std::to_string(kMaxEventBytes) + " bytes in one statement");
        const std::uint32_t v = size == TSpiWord::Bits8 ? Value(*word, 0xFF, "a byte") : Value(*word, 0xFFFF, "a 16-bit word");
        if (size == TSpiWord::Bits16)
            t.Bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        t.Bytes.push_back(static_cast<std::uint8_t>(v));
    }
    if (t.Bytes.empty())
        Fail(static_cast<std::uint32_t>(pos_ + 1), "'" + std::string(keyword.Text) + "' needs at least one " +
                                                              (size == TSpiWord::Bits8 ? "byte" : "word"));
    Add(std::move(t));
    if (load)
        Add(TSpiLoad{});
}

} // namespace

std::vector<TTraceEvent> ReadTrace(std::string_view text, std::string_view source)
{
    return TTraceReader(source).Run(text);
}

} // namespace dotlume
