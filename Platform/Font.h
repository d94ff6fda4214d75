#pragma once
// TFont: a description of a face with a change notice. Rendering goes through a font engine.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Color.h"
#include "Platform/Types.h"

namespace dotlume {

// Each enumeration with the names of its values beside it.
enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using enum TFontStyle;
using TFontStyles = TSet<TFontStyle>;
inline constexpr std::string_view kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr TEnumNames EnumNames(TFontStyle) { return NamesUpTo<fsStrikeOut>(kFontStyleNames); }

enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;
inline constexpr std::string_view kFontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
constexpr TEnumNames EnumNames(TFontPitch) { return NamesUpTo<fpFixed>(kFontPitchNames); }

// The character sets with a name; every other one is its number.
constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::string_view kCharsetNames[] = {"ANSI_CHARSET", "DEFAULT_CHARSET"};
static_assert(std::size(kCharsetNames) == DEFAULT_CHARSET + 1u);

// Pixels per inch that Size and Height are converted with.
constexpr int kScreenPixelsPerInch = 96;

class TFont : public TObject {
public:
    static constexpr std::size_t kMaxNameLength = 31;

    TFont();

    const std::string& Name() const { return name_; }
    // Keeps at most the first 31 characters; an empty name leaves the font unchanged.
    void SetName(const std::string& name);
    // Pixels; negative: character height without internal leading, positive: cell height.
    int Height() const { return height_; }
    void SetHeight(int height);
    // Points at 96 pixels per inch.
    int Size() const;
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    std::uint8_t Charset() const { return charset_; }
    void SetCharset(std::uint8_t charset);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);

    // Copies every attribute; one change notice when anything differed, none otherwise.
    void Assign(const TFont& other);
    bool SameAs(const TFont& other) const;

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

private:
    void Changed();

    std::string name_;
    int height_;
    TColor color_;
    TFontStyles style_;
    std::uint8_t charset_;
    TFontPitch pitch_;
    TNotifyEvent onChange_;
};

} // namespace dotlume
