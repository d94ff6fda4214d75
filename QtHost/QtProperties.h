#pragma once
// Internal: what the generated Qt properties of a host call. Reads go through the property
// table's getters, writes through its readers and setters, so that a Qt property checks and
// behaves as the description's property of the same name.

#include <functional>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include "Dotlume/Properties.h"

namespace dotlume::qtprops {

// The value of the display's property; a new display's when there is no display.
long long GetInt(const TDotlume* d, std::string_view name);
bool GetBool(const TDotlume* d, std::string_view name);
int GetEnum(const TDotlume* d, std::string_view name);  // the index of the value name
int GetFlags(const TDotlume* d, std::string_view name); // bit i: value name i
QColor GetColor(const TDotlume* d, std::string_view name); // invalid for clNone
QFont GetFont(const TDotlume* d, std::string_view name);
QColor GetFontColor(const TDotlume* d, std::string_view name);
QStringList GetStrings(const TDotlume* d, std::string_view name);
QImage GetImage(const TDotlume* d, std::string_view name);
QString GetText(const TDotlume* d, std::string_view name);
QString GetName(const TDotlume* d, std::string_view name);
QString GetReference(const TDotlume* d, std::string_view name);

// Values in the table's neutral form.
TJson IntValue(long long v);
TJson BoolValue(bool v);
TJson EnumValue(std::string_view name, int index);
TJson FlagsValue(std::string_view name, int bits);
TJson ColorValue(const QColor& c); // "clNone" for an invalid colour
TJson FontValue(const QFont& f);   // name, size and style; the rest of the font stays
TJson FontColorValue(const QColor& c);
TJson StringsValue(const QStringList& lines);
TJson ImageValue(const QImage& image); // black where r + g + b < 383
TJson TextValue(const QString& text);
TJson NameValue(const QString& text);
TJson ReferenceValue(const QString& text); // empty: none

// Sets the display's property to the value that value() gives. A value the property refuses is
// reported with qWarning and changes nothing; what a setter raises goes to the display's error
// handler. False when there is no display or the value was refused.
bool SetValue(TDotlume* d, std::string_view name, const std::function<TJson()>& value);

// Reads the host's properties of those names and emits the change signal of each that differs
// from snapshot. Only properties whose signal is connected are read (a bitmap is costly to read
// at every tick); one read for the first time is only taken into the snapshot.
void SyncProperties(QObject& host, const QStringList& names, QList<QVariant>& snapshot,
                    const std::function<bool(const QMetaMethod&)>& connected);
// A change signal was connected: its property goes into the snapshot, so that the next change
// signals.
void TrackProperty(QObject& host, const QStringList& names, QList<QVariant>& snapshot, const QMetaMethod& signal);

} // namespace dotlume::qtprops
