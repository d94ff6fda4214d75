/*
 * Translates between Qt's value types and the JSON values of the display's property table. The
 * getters fetch a property by name through Get and convert the JSON, using the table's default
 * when there is no display. The functions ending in Value go the other way and turn some unfit
 * input into JSON that the property refuses, so that SetValue can report it. SyncProperties
 * compares a host's Qt properties with a snapshot and emits their change signals, and
 * TrackProperty gives it the starting value for a newly watched signal.
 */
#include "QtHost/QtProperties.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QtDebug>

#include "Dotlume/PropertyValues.h"
#include "QtHost/QtPlatform.h"

namespace dotlume::qtprops {

using namespace values;

namespace {

// The name must be in the display's table: Q_ASSERT is compiled out of release builds, where an
// unknown name would dereference null.
const TPropertyInfo& Property(std::string_view name)
{
    const TPropertyInfo* p = FindProperty(DisplayClass(), name);
    Q_ASSERT(p);
    return *p;
}

TJson Get(const TDotlume* d, std::string_view name)
{
    const TPropertyInfo& p = Property(name);
    if (!d)
        return p.Default;
    try {
        return GetProperty(*d, p);
    } catch (const EPropertyValue&) {
        // A linked animator without a name has no neutral form: shown as none.
        return nullptr;
    }
}

// Anything but a known name counts as index 0, the first name.
int IndexOf(const TJson& v, TEnumNames names)
{
    if (v.is_string())
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == v.get_ref<const std::string&>())
                return static_cast<int>(i);
    return 0;
}

QString FromText(const TJson& v)
{
    try {
        return FromComponentText(ReadText(v, {}));
    } catch (const EPropertyValue&) {
        return {};
    }
}

QColor ToColor(const TJson& v)
{
    // An invalid QColor stands for clNone, and ColorValue turns it back into clNone.
    if (v == "clNone")
        return {};
    try {
        return ToQColor(ReadColor(v, {}));
    } catch (const EPropertyValue&) {
        return {};
    }
}

// As TFont converts Size and Height: 96 pixels per inch, rounded.
int PointsOfHeight(int height) { return (std::abs(height) * 72 + 48) / kScreenPixelsPerInch; }

} // namespace

long long GetInt(const TDotlume* d, std::string_view name)
{
    const TJson v = Get(d, name);
    return v.is_number_integer() ? v.get<long long>() : 0;
}

bool GetBool(const TDotlume* d, std::string_view name)
{
    const TJson v = Get(d, name);
    return v.is_boolean() && v.get<bool>();
}

int GetEnum(const TDotlume* d, std::string_view name) { return IndexOf(Get(d, name), Property(name).ValueNames); }

int GetFlags(const TDotlume* d, std::string_view name)
{
    int bits = 0;
    // Bit i stands for the name at index i: members at indexes 0 and 2 give 1 | 4 = 5.
    const TJson v = Get(d, name);
    if (v.is_array())
        for (const TJson& member : v)
            bits |= 1 << IndexOf(member, Property(name).ValueNames);
    return bits;
}

QColor GetColor(const TDotlume* d, std::string_view name) { return ToColor(Get(d, name)); }

QFont GetFont(const TDotlume* d, std::string_view name)
{
    const TJson v = Get(d, name);
    QFont f;
    if (!v.is_object())
        return f;
    f.setFamily(FromText(v.value("Name", TJson(""))));
    // At 96 pixels per inch a height of -11 gives (11 * 72 + 48) / 96 = 840 / 96, cut to 8 points.
    // A height of 0 leaves QFont's default size.
    const int height = v.value("Height", 0);
    // A negative height is the character height (a size in points), a positive one the cell's.
    if (height < 0)
        f.setPointSize(std::max(1, PointsOfHeight(height)));
    else if (height > 0)
        f.setPixelSize(height);
    const TJson style = v.value("Style", TJson::array());
    const auto has = [&style](const char* s) { return std::find(style.begin(), style.end(), s) != style.end(); };
    f.setBold(has("fsBold"));
    f.setItalic(has("fsItalic"));
    f.setUnderline(has("fsUnderline"));
    f.setStrikeOut(has("fsStrikeOut"));
    return f;
}

QColor GetFontColor(const TDotlume* d, std::string_view name)
{
    const TJson v = Get(d, name);
    return v.is_object() && v.contains("Color") ? ToColor(v["Color"]) : QColor();
}

QStringList GetStrings(const TDotlume* d, std::string_view name)
{
    QStringList lines;
    const TJson v = Get(d, name);
    if (v.is_array())
        for (const TJson& line : v)
            lines.append(FromText(line));
    return lines;
}

QImage GetImage(const TDotlume* d, std::string_view name)
{
    const TJson v = Get(d, name);
    if (!v.is_object() || !v.contains("Rows") || v["Rows"].empty())
        return {};
    const TJson& rows = v["Rows"];
    // The first row sets the width, so the other rows must be at least as long; '#' becomes black
    // and other characters white.
    const auto width = static_cast<int>(rows[0].get_ref<const std::string&>().size());
    QImage image(width, static_cast<int>(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const auto& row = rows[static_cast<std::size_t>(y)].get_ref<const std::string&>();
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = row[static_cast<std::size_t>(x)] == '#' ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
    }
    return image;
}

QString GetText(const TDotlume* d, std::string_view name) { return FromText(Get(d, name)); }

// Unlike GetText this does no Windows-1252 conversion: the string passes as UTF-8, as it does in
// NameValue.
QString GetName(const TDotlume* d, std::string_view name)
{
    const TJson v = Get(d, name);
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

QString GetReference(const TDotlume* d, std::string_view name) { return FromText(Get(d, name)); }

TJson IntValue(long long v) { return v; }
TJson BoolValue(bool v) { return v; }

// An index outside the names gives a value the property refuses, with its message.
TJson EnumValue(std::string_view name, int index)
{
    const TEnumNames names = Property(name).ValueNames;
    if (index < 0 || static_cast<std::size_t>(index) >= names.size())
        return index;
    return std::string(names[static_cast<std::size_t>(index)]);
}

TJson FlagsValue(std::string_view name, int bits)
{
    const TEnumNames names = Property(name).ValueNames;
    TJson a = TJson::array();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (bits & (1 << i))
            a.push_back(std::string(names[i]));
    // With three names the valid bits are 0 to 2; a value of 8 leaves 8 >> 3 = 1, so the number
    // itself goes into the array.
    if (bits >> names.size())
        a.push_back(bits); // refused: no such member
    return a;
}

TJson ColorValue(const QColor& c)
{
    if (!c.isValid())
        return "clNone";
    // Alpha is dropped, since RGB takes three components.
    const QColor rgb = c.toRgb();
    return ColorJson(RGB(static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                         static_cast<std::uint8_t>(rgb.blue())));
}

TJson FontValue(const QFont& f)
{
    TJson o = TJson::object();
    o["Name"] = TextJson(ToComponentText(f.family()));
    // A QFont holds either a point or a pixel size and reports -1 for the other. Pixels go out as
    // a positive Height, which GetFont reads back as pixels. The colour is no part of a QFont;
    // FontColorValue writes that key.
    if (f.pointSize() > 0)
        o["Size"] = f.pointSize();
    else if (f.pixelSize() > 0)
        o["Height"] = f.pixelSize();
    TJson style = TJson::array();
    if (f.bold())
        style.push_back("fsBold");
    if (f.italic())
        style.push_back("fsItalic");
    if (f.underline())
        style.push_back("fsUnderline");
    if (f.strikeOut())
        style.push_back("fsStrikeOut");
    o["Style"] = std::move(style);
    return o;
}

TJson FontColorValue(const QColor& c) { return TJson{{"Color", ColorValue(c)}}; }

TJson StringsValue(const QStringList& lines)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines)
        texts.push_back(ToComponentText(line));
    return TextsJson(texts);
}

TJson ImageValue(const QImage& image)
{
    TJson rows = TJson::array();
    // A picture beyond the largest bitmap gives rows the property refuses, without building them.
    if (image.width() > kMaxBitmapSide || image.height() > kMaxBitmapSide) {
        // One row, one character over the limit, is enough to be refused.
        rows.push_back(std::string(static_cast<std::size_t>(kMaxBitmapSide) + 1, '.'));
        return TJson{{"Rows", rows}};
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::string row(static_cast<std::size_t>(rgb.width()), '.');
        // The sum runs from 0 to 765, so 383 splits it in the middle: grey 127 gives 381 and
        // becomes '#', grey 128 gives 384 and stays '.'.
        for (int x = 0; x < rgb.width(); ++x)
            if (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) < 383)
                row[static_cast<std::size_t>(x)] = '#';
        rows.push_back(std::move(row));
    }
    return TJson{{"Rows", rows}};
}

TJson TextValue(const QString& text) { return TextJson(ToComponentText(text)); }
TJson NameValue(const QString& text) { return text.toStdString(); }

TJson ReferenceValue(const QString& text)
{
    // An empty string means no linked component, which the table writes as null.
    if (text.isEmpty())
        return nullptr;
    return TextValue(text);
}

// Returns false when there is no display or the property refuses the value. The value comes as a
// function so that its conversion, too, runs inside the guard on the display's services. A refusal
// is logged as a warning; other exceptions go to the application's error handler and do not alter
// the result.
bool SetValue(TDotlume* d, std::string_view name, const std::function<TJson()>& value)
{
    if (!d)
        return false;
    const TPropertyInfo& p = Property(name);
    bool ok = true;
    const TServicesScope scope(*d);
    Application().Guard([&] {
        try {
            SetProperty(*d, p, value());
        } catch (const EPropertyValue& e) {
            ok = false;
            qWarning("Dotlume: %s: %s", std::string(name).c_str(), e.Problem().c_str());
        }
    });
    return ok;
}

void SyncProperties(QObject& host, const QStringList& names, QList<QVariant>& snapshot,
                    const std::function<bool(const QMetaMethod&)>& connected)
{
    const QMetaObject* meta = host.metaObject();
    // New entries are invalid QVariants, which mean that no earlier value is known.
    snapshot.resize(names.size());
    QList<QMetaMethod> changed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QMetaProperty mp = meta->property(meta->indexOfProperty(names[i].toLatin1().constData()));
        const QMetaMethod signal = mp.notifySignal();
        // A property nobody listens to is not read, and its old value is forgotten, so a later
        // listener is not told of changes from before it connected.
        if (!connected(signal)) {
            snapshot[i] = QVariant();
            continue;
        }
        QVariant now = mp.read(&host);
        // The first read only stores a value; a signal needs an earlier one that differs.
        if (snapshot[i].isValid() && now != snapshot[i])
            changed.append(signal);
        snapshot[i] = std::move(now);
    }
    // The snapshot is settled before any signal runs: a slot may change the display again.
    const QPointer<QObject> alive(&host);
    for (const QMetaMethod& signal : changed) {
        // A slot of an earlier signal may have deleted the host.
        if (!alive)
            return;
        // Invoked without arguments, so the change signals must take none.
        signal.invoke(&host);
    }
}

// Stores the current value as soon as a signal is to be watched. Without it the next
// SyncProperties would use its first read to store a value, and a change made in between would go
// untold.
void TrackProperty(QObject& host, const QStringList& names, QList<QVariant>& snapshot, const QMetaMethod& signal)
{
    const QMetaObject* meta = host.metaObject();
    snapshot.resize(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QMetaProperty mp = meta->property(meta->indexOfProperty(names[i].toLatin1().constData()));
        // A value already held is kept, since replacing it could swallow a change not yet
        // signalled. The loop goes on after a match because properties may share a signal.
        if (mp.notifySignal() == signal && !snapshot[i].isValid())
            snapshot[i] = mp.read(&host);
    }
}

} // namespace dotlume::qtprops
