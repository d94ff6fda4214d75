#include "Platform/FreeTypeFontEngine.h"
#include "Platform/BitRow.h"
#include "Platform/Encoding.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace dotlume {

char32_t Windows1252ToUnicode(std::uint8_t byte)
{
    static constexpr char32_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char32_t{byte};
}

namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";
// Past this many fonts in use, or this many bytes of glyphs, the caches start again, so that
// trying many sizes stays bounded.
constexpr std::size_t kMaxCachedFonts = 64;
constexpr std::size_t kMaxCachedBytes = std::size_t{32} << 20;

struct TGlyph {
    int Advance = 0;
    int Left = 0; // from the pen position to the bitmap's left edge
    int Top = 0;  // from the baseline up to the bitmap's top row
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Coverage;
};

// A face opened at one pixel height, with the metrics of its text cell.
struct TSizedFace {
    FT_Face Face = nullptr;
    bool Symbol = false; // a symbol charmap, addressed at 0xF000 + byte
    int Ascent = 0;
    int Descent = 0;
    int UnderlineTop = 0;
    int UnderlineThickness = 1;
    int StrikeOutTop = 0;
    int StrikeOutThickness = 1;

    TSizedFace() = default;
    TSizedFace(const TSizedFace&) = delete;
    TSizedFace& operator=(const TSizedFace&) = delete;
    ~TSizedFace()
    {
        if (Face)
            FT_Done_Face(Face);
    }
    int CellHeight() const { return Ascent + Descent; }
};

struct TResolvedFace {
    std::string File;
    int Index = 0;
    std::string Family;
    bool Embolden = false;
    bool Oblique = false;
};

// A sized face in one style, with its glyphs and the masks of single characters.
struct TStyledFont {
    TSizedFace* Sized = nullptr;
    const TResolvedFace* Resolved = nullptr;
    bool Underline = false;
    bool StrikeOut = false;
    std::array<std::unique_ptr<TGlyph>, 256> Glyphs;
    std::array<std::unique_ptr<TTextMask>, 256> Cells;
};

using TResolveKey = std::tuple<std::string, bool, bool, bool>;   // name, bold, italic, fixed pitch
using TSizeKey = std::tuple<std::string, int, int>;              // file, index, height
using TStyleKey = std::tuple<std::string, int, std::uint8_t, bool>; // name, height, style, fixed

int RoundPx(double v) { return static_cast<int>(std::lround(v)); }

// Ascent and descent of the text cell in font units: the Windows cell of OS/2 when the face has
// one, else hhea's.
void VerticalMetrics(FT_Face face, double& ascent, double& descent)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    } else {
        ascent = face->ascender;
        descent = -face->descender;
    }
    if (ascent + descent <= 0) {
        ascent = face->units_per_EM * 0.8;
        descent = face->units_per_EM * 0.2;
    }
}

} // namespace

struct TFreeTypeFontEngine::Impl {
    TGlyphRendering Rendering;
    FT_Library Library = nullptr;
    std::map<TResolveKey, TResolvedFace> Resolved;
    std::map<TSizeKey, std::unique_ptr<TSizedFace>> Sized;
    std::map<TStyleKey, std::unique_ptr<TStyledFont>> Styled;
    TStyledFont* Last = nullptr;
    std::size_t CachedBytes = 0;
    TStyleKey LastKey;

    explicit Impl(TGlyphRendering r) : Rendering(r)
    {
        FcInit();
        if (FT_Init_FreeType(&Library) != 0)
            Library = nullptr;
    }
    ~Impl()
    {
        Styled.clear();
        Sized.clear();
        if (Library)
            FT_Done_FreeType(Library);
    }

    void Clear()
    {
        Last = nullptr;
        Styled.clear();
        Sized.clear();
        Resolved.clear();
        CachedBytes = 0;
    }
    // Called where no glyph or font is held: starts the caches again once they grew too large.
    void Trim()
    {
        if (CachedBytes > kMaxCachedBytes)
            Clear();
    }
    TStyledFont& Font(const TFontRequest& wanted);
    const TResolvedFace& Resolve(const std::string& name, bool bold, bool italic, bool fixed);
    TSizedFace& Size(const TResolvedFace& face, int height);
    const TGlyph& Glyph(TStyledFont& font, std::uint8_t ch);
    void Draw(TTextMask& mask, TStyledFont& font, std::string_view text);
};

namespace {

// Asks fontconfig for the family as a plain string (never parsed as a pattern).
bool MatchFamily(const std::string& family, bool bold, bool italic, bool fixed, TResolvedFace& out)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    // Components hold 8-bit names; fontconfig reads UTF-8.
    const std::string name = Utf8FromWindows1252(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (fixed)
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    FcChar8* matchedFamily = nullptr;
    int index = 0;
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out.File = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out.Index = index;
        if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily)
            out.Family = reinterpret_cast<const char*>(matchedFamily);
    }
    FcPatternDestroy(match);
    return ok;
}

// Opens the face once to see that it can be drawn at any size, and whether it is bold or italic
// itself; the match's own weight and slant may already be edited for synthesis.
bool Inspect(FT_Library lib, TResolvedFace& face, bool bold, bool italic)
{
    FT_Face f = nullptr;
    if (!lib || FT_New_Face(lib, face.File.c_str(), face.Index, &f) != 0)
        return false;
    const bool scalable = FT_IS_SCALABLE(f);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    const bool isBold = (f->style_flags & FT_STYLE_FLAG_BOLD) || (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
    const bool isItalic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    face.Embolden = bold && !isBold;
    face.Oblique = italic && !isItalic;
    FT_Done_Face(f);
    return scalable;
}

} // namespace

const TResolvedFace& TFreeTypeFontEngine::Impl::Resolve(const std::string& name, bool bold, bool italic, bool fixed)
{
    const TResolveKey key{name, bold, italic, fixed};
    if (auto it = Resolved.find(key); it != Resolved.end())
        return it->second;
    // fontconfig substitutes a face for a missing family; when even that cannot be opened, the
    // fallback family stands in, and failing that a face of no glyphs.
    TResolvedFace face;
    if (!(MatchFamily(name, bold, italic, fixed, face) && Inspect(Library, face, bold, italic))) {
        face = {};
        if (!(MatchFamily(kFallbackFamily, bold, italic, fixed, face) && Inspect(Library, face, bold, italic)))
            face = {};
    }
    return Resolved.emplace(key, std::move(face)).first->second;
}

TSizedFace& TFreeTypeFontEngine::Impl::Size(const TResolvedFace& resolved, int height)
{
    const TSizeKey key{resolved.File, resolved.Index, height};
    if (auto it = Sized.find(key); it != Sized.end())
        return *it->second;
    auto sized = std::make_unique<TSizedFace>();
    const int cell = static_cast<int>(std::clamp<long long>(std::llabs(height), 1, kMaxPixelHeight));
    FT_Face face = nullptr;
    if (!resolved.File.empty() && FT_New_Face(Library, resolved.File.c_str(), resolved.Index, &face) == 0) {
        sized->Face = face;
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
            sized->Symbol = FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
        double a = 0, d = 0;
        VerticalMetrics(face, a, d);
        const double upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
        // Negative: the em is the height; positive: the cell is, and the em follows from it.
        const double ppem = height < 0 ? cell : cell * upem / (a + d);
        FT_Set_Char_Size(face, 0, std::max<FT_F26Dot6>(1, std::lround(ppem * 64)), 72, 72);
        const double scale = ppem / upem;
        if (height < 0) {
            sized->Ascent = static_cast<int>(std::ceil(a * scale - 1.0 / 64));
            sized->Descent = static_cast<int>(std::ceil(d * scale - 1.0 / 64));
        } else {
            sized->Ascent = RoundPx(cell * a / (a + d));
            sized->Descent = cell - sized->Ascent;
        }
        const int h = sized->CellHeight();

        double ulPos = face->underline_position, ulThick = face->underline_thickness;
        if (ulThick <= 0) {
            ulPos = -upem / 10;
            ulThick = upem / 20;
        }
        sized->UnderlineThickness = std::max(1, RoundPx(ulThick * scale));
        const double centreBelow = -ulPos * scale;
        sized->UnderlineTop = sized->Ascent + static_cast<int>(std::floor(centreBelow - sized->UnderlineThickness / 2.0 + 0.5));
        const int lowestUnderline = std::max(0, h - sized->UnderlineThickness);
        sized->UnderlineTop = std::clamp(sized->UnderlineTop, std::min(sized->Ascent, lowestUnderline), lowestUnderline);

        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        double stPos = upem * 0.26, stSize = ulThick;
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
            stPos = os2->yStrikeoutPosition;
            stSize = os2->yStrikeoutSize;
        }
        sized->StrikeOutThickness = std::max(1, RoundPx(stSize * scale));
        sized->StrikeOutTop = std::clamp(sized->Ascent - RoundPx(stPos * scale), 0, std::max(0, h - sized->StrikeOutThickness));
    } else {
        sized->Ascent = cell;
    }
    return *Sized.emplace(key, std::move(sized)).first->second;
}

TStyledFont& TFreeTypeFontEngine::Impl::Font(const TFontRequest& wanted)
{
    const bool fixed = wanted.Pitch == fpFixed;
    // A text is measured and drawn in the same font several times in a row.
    if (Last && wanted.Height == std::get<1>(LastKey) && wanted.Style.bits() == std::get<2>(LastKey) &&
        fixed == std::get<3>(LastKey) && wanted.Name == std::get<0>(LastKey))
        return *Last;
    TStyleKey key{wanted.Name, wanted.Height, wanted.Style.bits(), fixed};
    if (auto it = Styled.find(key); it != Styled.end()) {
        LastKey = std::move(key);
        return *(Last = it->second.get());
    }
    if (Styled.size() >= kMaxCachedFonts)
        Clear();
    auto font = std::make_unique<TStyledFont>();
    font->Resolved = &Resolve(wanted.Name, wanted.Style.contains(fsBold), wanted.Style.contains(fsItalic), fixed);
    font->Sized = &Size(*font->Resolved, wanted.Height);
    font->Underline = wanted.Style.contains(fsUnderline);
    font->StrikeOut = wanted.Style.contains(fsStrikeOut);
    Last = Styled.emplace(key, std::move(font)).first->second.get();
    LastKey = std::move(key);
    return *Last;
}

const TGlyph& TFreeTypeFontEngine::Impl::Glyph(TStyledFont& font, std::uint8_t ch)
{
    auto& slot = font.Glyphs[ch];
    if (slot)
        return *slot;
    slot = std::make_unique<TGlyph>();
    TGlyph& g = *slot;
    FT_Face face = font.Sized->Face;
    if (!face) {
        g.Advance = std::max(1, font.Sized->Ascent / 2);
        return g;
    }
    const char32_t code = Windows1252ToUnicode(ch);
    FT_UInt index = FT_Get_Char_Index(face, font.Sized->Symbol ? 0xF000 + ch : code);
    if (index == 0 && font.Sized->Symbol)
        index = FT_Get_Char_Index(face, ch);
    const bool mono = Rendering == grMono;
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return g;
    FT_GlyphSlot gs = face->glyph;
    if (font.Resolved->Embolden)
        FT_GlyphSlot_Embolden(gs);
    if (font.Resolved->Oblique)
        FT_GlyphSlot_Oblique(gs);
    g.Advance = static_cast<int>((gs->advance.x + 32) >> 6);
    if (FT_Render_Glyph(gs, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return g;
    const FT_Bitmap& bm = gs->bitmap;
    g.Left = gs->bitmap_left;
    g.Top = gs->bitmap_top;
    g.Width = static_cast<int>(bm.width);
    g.Height = static_cast<int>(bm.rows);
    g.Coverage.assign(static_cast<std::size_t>(g.Width) * g.Height, 0);
    CachedBytes += g.Coverage.size();
    const int pitch = std::abs(bm.pitch);
    for (int y = 0; y < g.Height; ++y) {
        // A negative pitch stores the bottom row first.
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(bm.pitch >= 0 ? y : g.Height - 1 - y) * pitch;
        std::uint8_t* out = g.Coverage.data() + static_cast<std::size_t>(y) * g.Width;
        for (int x = 0; x < g.Width; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                out[x] = IsWhiteBit(row, x) ? 255 : 0;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                out[x] = static_cast<std::uint8_t>(bm.num_grays > 1 ? row[x] * 255 / (bm.num_grays - 1) : row[x]);
        }
    }
    return g;
}

void TFreeTypeFontEngine::Impl::Draw(TTextMask& mask, TStyledFont& font, std::string_view text)
{
    const TSizedFace& sized = *font.Sized;
    // The mask spans the advances and whatever the glyphs overhang on either side.
    int advance = 0, left = 0, right = 0;
    for (char c : text) {
        const TGlyph& g = Glyph(font, static_cast<std::uint8_t>(c));
        if (g.Width > 0) {
            left = std::min(left, advance + g.Left);
            right = std::max(right, advance + g.Left + g.Width);
        }
        advance += g.Advance;
    }
    right = std::max(right, advance);
    mask.Left = left;
    mask.Width = right - left;
    mask.Height = sized.CellHeight();
    mask.Coverage.assign(static_cast<std::size_t>(mask.Width) * mask.Height, 0);

    int pen = -left;
    for (char c : text) {
        const TGlyph& g = Glyph(font, static_cast<std::uint8_t>(c));
        const int x0 = pen + g.Left, y0 = sized.Ascent - g.Top;
        const int ya = std::max(y0, 0), yb = std::min(y0 + g.Height, mask.Height);
        for (int y = ya; y < yb; ++y) {
            const std::uint8_t* src = g.Coverage.data() + static_cast<std::size_t>(y - y0) * g.Width;
            std::uint8_t* dst = mask.Coverage.data() + static_cast<std::size_t>(y) * mask.Width + x0;
            for (int x = 0; x < g.Width; ++x)
                dst[x] = std::max(dst[x], src[x]);
        }
        pen += g.Advance;
    }
    const auto line = [&](int top, int thickness) {
        for (int y = std::max(0, top); y < std::min(mask.Height, top + thickness); ++y)
            std::fill_n(mask.Coverage.begin() + static_cast<std::ptrdiff_t>(y) * mask.Width - left, advance, 255);
    };
    if (font.Underline)
        line(sized.UnderlineTop, sized.UnderlineThickness);
    if (font.StrikeOut)
        line(sized.StrikeOutTop, sized.StrikeOutThickness);
}

TFreeTypeFontEngine::TFreeTypeFontEngine(TGlyphRendering rendering) : impl_(std::make_unique<Impl>(rendering)) {}

TFreeTypeFontEngine::~TFreeTypeFontEngine() = default;

int TFreeTypeFontEngine::TextWidth(const TFontRequest& font, std::string_view text)
{
    impl_->Trim();
    TStyledFont& f = impl_->Font(font);
    int w = 0;
    for (char c : text)
        w += impl_->Glyph(f, static_cast<std::uint8_t>(c)).Advance;
    return w;
}

int TFreeTypeFontEngine::TextHeight(const TFontRequest& font, std::string_view)
{
    impl_->Trim();
    return impl_->Font(font).Sized->CellHeight();
}

TTextMask TFreeTypeFontEngine::Render(const TFontRequest& font, std::string_view text)
{
    impl_->Trim();
    TStyledFont& f = impl_->Font(font);
    if (text.size() != 1) {
        TTextMask mask;
        impl_->Draw(mask, f, text);
        return mask;
    }
    auto& cell = f.Cells[static_cast<std::uint8_t>(text[0])];
    if (!cell) {
        cell = std::make_unique<TTextMask>();
        impl_->Draw(*cell, f, text);
        impl_->CachedBytes += cell->Coverage.size();
    }
    return *cell;
}

TFaceInfo TFreeTypeFontEngine::Describe(const TFontRequest& font)
{
    impl_->Trim();
    const TStyledFont& f = impl_->Font(font);
    const TSizedFace& s = *f.Sized;
    return {f.Resolved->File, f.Resolved->Family, f.Resolved->Embolden, f.Resolved->Oblique,
            s.Ascent, s.Descent, s.UnderlineTop, s.UnderlineThickness, s.StrikeOutTop, s.StrikeOutThickness};
}

} // namespace dotlume
