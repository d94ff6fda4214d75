#include "DisplayFixture.h"

namespace dotlume {
namespace {

class Display : public DisplayTest {};

TEST_F(Display, ConstructionGivesTheDefaults)
{
    EXPECT_EQ(d->Width(), 143);
    EXPECT_EQ(d->Height(), 65);
    EXPECT_EQ(d->DotColumns(), 46);
    EXPECT_EQ(d->DotRows(), 20);
    EXPECT_EQ(d->PixelWidth(), 2);
    EXPECT_EQ(d->PixelHeight(), 2);
    EXPECT_EQ(d->DotOnColor(), RGB(85, 85, 85));
    EXPECT_EQ(d->DotOffColor(), 0xAAAAAAu);
    EXPECT_EQ(d->Color(), clInactiveBorder);
    EXPECT_EQ(d->Font().Color(), clWindowText);
    EXPECT_EQ(d->AnimationDelay(), 251u);
    EXPECT_EQ(d->AnimationTimer().Interval(), 250u);
    EXPECT_FALSE(d->AnimationTimer().Enabled());
    EXPECT_EQ(d->About(), "About VEDIridozav");
    d->SetAbout("x");
    EXPECT_EQ(d->About(), "About VEDIridozav");
    EXPECT_TRUE(d->ControlStyle().contains(csOpaque));
    EXPECT_FALSE(d->ControlStyle().contains(csSetCaption));
    EXPECT_FALSE(d->ControlStyle().contains(csAcceptsControls));
    EXPECT_TRUE(d->ControlStyle().contains(csClickEvents));
    EXPECT_EQ(d->PresentCount(), 0u); // the constructor does not paint
}

TEST_F(Display, GridFitsTheControlToWholeDots)
{
    struct Case { int w, h; TPixelSize size; int cols, rows, fitW, fitH; };
    const Case cases[] = {
        {755, 215, pix2x2, 250, 70, 755, 215}, {755, 215, pix5x5, 125, 35, 755, 215},
        {755, 215, pix3x3, 187, 52, 753, 213}, {753, 213, pix2x2, 249, 69, 752, 212},
        {755, 215, pix7x7, 93, 26, 749, 213},  {755, 215, pix6x6, 107, 30, 754, 215},
        {4, 65, pix2x2, 0, 20, 5, 65},
    };
    for (const Case& c : cases) {
        TDotlume t(nullptr);
        t.SetBounds(0, 0, c.w, c.h);
        t.SetPixelSize(c.size);
        t.CalcGrid();
        EXPECT_EQ(t.DotColumns(), c.cols) << c.w << " " << int(c.size);
        EXPECT_EQ(t.DotRows(), c.rows) << c.h;
        EXPECT_EQ(t.Width(), c.fitW);
        EXPECT_EQ(t.Height(), c.fitH);
    }
}

TEST_F(Display, OnePaintAfterANewSizeGivesTheWholeFittedFrame)
{
    // 100 by 50 fits 31 by 15 dots in 98 by 50: the first paint is already the whole frame, its
    // right column the bevel's light edge.
    d->SetColor(clBlack);
    d->SetBounds(0, 0, 100, 50);
    d->Paint();
    const TBitmap& s = d->Surface();
    ASSERT_EQ(s.Width(), 98);
    ASSERT_EQ(s.Height(), 50);
    for (int y = 1; y < s.Height(); ++y)
        ASSERT_EQ(s.Pixel(97, y), ColorToRGB(clBtnHighlight)) << y;
    const TBitmap first = s;
    d->Paint();
    EXPECT_EQ(Picture(s, clBlack), Picture(first, clBlack));
    EXPECT_EQ(Picture(s, d->DotOnColor()), Picture(first, d->DotOnColor()));
}

TEST_F(Display, ScaledFrameIsBoundedBySurfaceLimits)
{
    d->SetBounds(0, 0, 100, 50);
    d->Paint();
    TBitmap big(3, 3);
    d->PaintScaled(big, 2);
    EXPECT_EQ(big.Width(), 196);
    EXPECT_EQ(big.Height(), 100);
    // A scale that would overflow a side's int, or pass the surface limit, is refused whole.
    for (const int scale : {84, 1 << 20, INT_MAX}) {
        EXPECT_THROW(d->PaintScaled(big, scale), EOutOfResources) << scale;
        EXPECT_EQ(big.Width(), 196) << scale;
    }
}

// The state lives behind the public header: a display on the stack is small.
static_assert(sizeof(TDotlume) <= 1024);

TEST_F(Display, GridWithoutAPositivePitchHasNoDots)
{
    d->SetPixelSpacing(-2);
    d->SetBounds(0, 0, 100, 100);
    d->CalcGrid();
    EXPECT_EQ(d->DotColumns(), 0);
    EXPECT_EQ(d->DotRows(), 0);
    d->SetPixelSpacing(1);
    d->SetBorderSpace(100); // quotient far below -1
    d->CalcGrid();
    EXPECT_EQ(d->DotColumns(), 0);
    EXPECT_EQ(d->Width(), 199);
}

TEST_F(Display, CustomPitchesFollowTheDotDimensions)
{
    d->SetPixelSize(pixCustom);
    d->SetPixelWidth(4);
    d->SetBounds(0, 0, 3 + 5 * 10 - 1 + 3, 3 + 3 * 7 - 1 + 3);
    d->CalcGrid();
    EXPECT_EQ(d->DotColumns(), 10);
    EXPECT_EQ(d->DotRows(), 7);
}

TEST_F(Display, DotColoursBlendTheFontIntoTheOffColour)
{
    struct Case { TColor off, font; int intensity; TColor on, unlit; };
    const Case cases[] = {
        {0xAAAAAA, clBlack, 127, RGB(85, 85, 85), 0xAAAAAA},
        {clGreen, clLime, 127, RGB(0, 192, 0), clGreen},
        {clGreen, clLime, -127, clGreen, RGB(0, 192, 0)},
        {clGreen, clLime, 0, RGB(0, 129, 0), clGreen},
        {0xAAAAAA, clBlack, -128, 0xAAAAAA, RGB(85, 85, 85)},
        {0xAAAAAA, clWhite, 127, RGB(213, 213, 213), 0xAAAAAA},
        {0xAAAAAA, clBlack, 0, 0xAAAAAA, 0xAAAAAA},
        {0xAAAAAA, clBlack, -1, 0xAAAAAA, RGB(169, 169, 169)}, // k = 254
    };
    for (const Case& c : cases) {
        d->SetPixelOff(c.off);
        d->Font().SetColor(c.font);
        d->SetIntensity(static_cast<std::int8_t>(c.intensity));
        EXPECT_EQ(d->DotOnColor(), c.on) << std::hex << c.off << " " << c.font << std::dec << " " << c.intensity;
        EXPECT_EQ(d->DotOffColor(), c.unlit);
    }
}

TEST_F(Display, SystemOffColourStaysSymbolicWhileTheBlendIsFixed)
{
    d->SetPixelOff(clBtnFace);
    EXPECT_EQ(d->DotOffColor(), clBtnFace);
    const TColor blend = d->DotOnColor();
    TColorScheme s = ClassicColorScheme();
    s[static_cast<int>(TSysColor::BtnFace)] = clWhite;
    services->SetColorScheme(s);
    d->Paint();
    EXPECT_EQ(d->Surface().Pixel(3, 3), clWhite); // unlit dots follow the scheme
    EXPECT_EQ(d->DotOnColor(), blend);
}

TEST_F(Display, CustomDotDimensionsRejectZeroAndBelow)
{
    d->SetPixelWidth(5); // ignored while a fixed size is chosen
    EXPECT_EQ(d->PixelWidth(), 2);
    EXPECT_TRUE(Application().RecordedDialogs().empty());
    d->SetPixelSize(pixCustom);
    EXPECT_EQ(d->PixelWidth(), 2); // keeps the last dimensions
    for (int bad : {0, -3}) {
        d->SetPixelWidth(static_cast<std::int8_t>(bad));
        EXPECT_EQ(d->PixelWidth(), 2);
    }
    ASSERT_EQ(Application().RecordedDialogs().size(), 2u);
    EXPECT_EQ(Application().RecordedDialogs()[0].Text, "Value must be between 1 and 255.");
    EXPECT_EQ(Application().RecordedDialogs()[0].Buttons, TMsgDlgButtons{mbOK});
    d->SetPixelWidth(127);
    d->SetPixelHeight(9);
    EXPECT_EQ(d->PixelWidth(), 127);
    EXPECT_EQ(d->PixelHeight(), 9);
}

TEST_F(Display, RepaintRulePaintsOnlyRealChangesWhileStopped)
{
    const auto paints = [&] { return d->PresentCount(); };
    d->SetColor(clInactiveBorder);
    d->SetBorderSpace(3);
    d->SetIntensity(127);
    d->SetSpecialEffects({});
    EXPECT_EQ(paints(), 0u);
    d->SetColor(clBlack);
    EXPECT_EQ(paints(), 1u);
    d->SetLinesXOffset(-5);
    d->SetPixelShape(psRound);
    d->SetSpecialEffects({spBold});
    EXPECT_EQ(paints(), 4u);

    d->SetAnimationEnabled(true);
    EXPECT_EQ(paints(), 4u);
    d->SetColor(clRed);
    d->SetPixelSize(pix4x4);
    d->Font().SetColor(clRed);
    EXPECT_EQ(paints(), 4u);
    EXPECT_EQ(d->PixelWidth(), 2); // follows at the next paint
    const TBitmap pic = MonoImage({"#."});
    d->SetBitmap(&pic); // the one setter that paints regardless
    EXPECT_EQ(paints(), 5u);
    EXPECT_EQ(d->PixelWidth(), 4);
}

TEST_F(Display, FontAndBitmapSettersCopyAndIgnoreTheirOwnObjects)
{
    d->SetFont(d->Font());
    d->SetBitmap(&d->Bitmap());
    EXPECT_EQ(d->PresentCount(), 0u);
    TFont f;
    f.Assign(d->Font());
    d->SetFont(f); // equal in every attribute
    EXPECT_EQ(d->PresentCount(), 0u);
    f.SetName("Times New Roman");
    f.SetColor(clWhite);
    d->SetFont(f);
    EXPECT_EQ(d->PresentCount(), 1u); // one change notice for the whole copy
    EXPECT_EQ(d->Font().Name(), "Times New Roman");
    EXPECT_EQ(d->DotOnColor(), RGB(213, 213, 213));

    TBitmap grey(2, 1);
    grey.SetPixel(0, 0, clSilver);
    d->SetBitmap(&grey);
    EXPECT_EQ(d->Bitmap().PixelFormat(), pf1bit);
    EXPECT_EQ(Picture(d->Bitmap()), (std::vector<std::string>{"#."}));
    d->SetBitmap(nullptr);
    EXPECT_TRUE(d->Bitmap().Empty());
}

TEST_F(Display, LinesAssignmentAlwaysCountsAsOneChange)
{
    d->SetLines(TStringList{"a", "b"});
    EXPECT_EQ(d->PresentCount(), 1u);
    d->SetLines(TStringList{"a", "b"});
    EXPECT_EQ(d->PresentCount(), 2u);
}

TEST_F(Display, AnimationSettersDriveTheTimer)
{
    d->SetAnimationDelay(100);
    EXPECT_EQ(d->AnimationTimer().Interval(), 100u);
    d->SetAnimationEnabled(true);
    EXPECT_TRUE(d->AnimationTimer().Enabled());
    d->SetAnimationRepeating(true);
    EXPECT_TRUE(d->AnimationRepeating());
    d->SetAnimationEnabled(false);
    EXPECT_FALSE(d->AnimationTimer().Enabled());
}

TEST_F(Display, RemovingTheLinkedAnimatorClearsTheLink)
{
    TComponent owner(nullptr);
    auto* display = new TDotlume(&owner);
    auto* linked = new TVEDIridozav(&owner);
    auto* other = new TVEDIridozav(&owner);
    display->SetVEDIridozav(linked);
    delete other;
    EXPECT_EQ(display->VEDIridozav(), linked);
    delete linked;
    EXPECT_EQ(display->VEDIridozav(), nullptr);

    auto lonely = std::make_unique<TVEDIridozav>(nullptr); // another owner
    display->SetVEDIridozav(lonely.get());
    lonely.reset();
    EXPECT_EQ(display->VEDIridozav(), nullptr);
}

TEST_F(Display, DesignTimeWarningGuardsAnimatorsWithCodeErrors)
{
    TVEDIridozav bad(nullptr);
    bad.SetCodeErrorFound(true);
    d->SetVEDIridozav(&bad); // running: no dialog
    EXPECT_TRUE(Application().RecordedDialogs().empty());
    EXPECT_EQ(d->VEDIridozav(), &bad);
    d->SetVEDIridozav(nullptr);

    d->SetDesigning(true);
    TModalResult answer = mrAbort;
    std::string text;
    Application().SetMessageDlgHandler([&](const TMessageDlgCall& c) {
        text = c.Text;
        EXPECT_EQ(c.Buttons, (TMsgDlgButtons{mbAbort, mbIgnore}));
        return answer;
    });
    d->SetVEDIridozav(&bad);
    EXPECT_EQ(text, "Code synthax error(s) detected in this TVEDIridozav.\r\n\r\nContinue anyway?");
    EXPECT_EQ(d->VEDIridozav(), nullptr);
    answer = mrIgnore;
    d->SetVEDIridozav(&bad);
    EXPECT_EQ(d->VEDIridozav(), &bad);
}

} // namespace
} // namespace dotlume
