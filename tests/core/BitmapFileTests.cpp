#include "TestSupport.h"

#include "Dotlume/Description.h"
#include "Dotlume/ImageLoader.h"
#include "Dotlume/Properties.h"

namespace dotlume {
namespace {

// What the fake loader was asked, and its picture: one lit dot beside an unlit one.
TImageRequest gAsked;
TBitmap FakeLoader(const TImageRequest& request)
{
    gAsked = request;
    if (request.Path.ends_with("broken.png"))
        throw Exception(request.Path + ": the PNG is truncated");
    TBitmap b(2, 1, pf1bit);
    SetLit(b, 0, 0, true);
    SetLit(b, 1, 0, false);
    return b;
}

class BitmapFile : public PlatformTest {
protected:
    void SetUp() override { SetImageLoader(FakeLoader); }
    void TearDown() override { SetImageLoader(nullptr); }

    std::vector<TComponent*> Load(const std::string& bitmap, const std::string& folder = {})
    {
        const std::string name = "D" + std::to_string(++loads);
        return LoadDescription(R"({"components": [{"name": ")" + name + R"(", "class": "TDotlume", "properties": {"Bitmap": )" +
                                   bitmap + "}}]}",
                               &owner, {}, folder);
    }

    TComponent owner{nullptr};
    int loads = 0;
};

TEST_F(BitmapFile, ReadFromTheDescriptionsFolderWithItsDither)
{
    const auto loaded = Load(R"({"File": "logo.png", "Dither": "ditherOrdered", "Threshold": 90})", "/boards/a");
    EXPECT_EQ(gAsked.Path, "/boards/a/logo.png");
    EXPECT_EQ(gAsked.Dither, ditherOrdered);
    EXPECT_EQ(gAsked.Threshold, 90);
    const auto& d = dynamic_cast<const TDotlume&>(*loaded.at(0));
    ASSERT_EQ(d.Bitmap().Width(), 2);
    EXPECT_TRUE(IsLit(d.Bitmap(), 0, 0));
    EXPECT_FALSE(IsLit(d.Bitmap(), 1, 0));
    // Saved as the picture it loaded.
    EXPECT_EQ(TJson::parse(SaveDescription({loaded[0]}))["components"][0]["properties"]["Bitmap"],
              TJson::parse(R"({"Rows": ["#."]})"));

    Load(R"({"File": "/pictures/logo.png"})", "/boards/a");
    EXPECT_EQ(gAsked.Path, "/pictures/logo.png");
    EXPECT_EQ(gAsked.Dither, ditherFloydSteinberg);
    Load(R"({"File": "logo.png"})");
    EXPECT_EQ(gAsked.Path, "logo.png");
}

TEST_F(BitmapFile, ABadFileOrValueLoadsNothing)
{
    struct Case {
        std::string Bitmap;
        std::string Pointer;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {R"({"File": "broken.png"})", "/components/0/properties/Bitmap/File", "broken.png: the PNG is truncated"},
        {R"({"File": ""})", "/components/0/properties/Bitmap/File", "PNG or GIF"},
        {R"({"File": "a.png", "Dither": "ditherRandom"})", "/components/0/properties/Bitmap/Dither", "ditherRandom"},
        {R"({"File": "a.png", "Threshold": 300})", "/components/0/properties/Bitmap/Threshold", "300"},
        {R"({"File": "a.png", "Scale": 2})", "/components/0/properties/Bitmap/Scale", "unknown bitmap attribute"},
    };
    for (const Case& c : cases) {
        try {
            Load(c.Bitmap);
            ADD_FAILURE() << c.Bitmap << " loaded";
        } catch (const EDescriptionError& e) {
            EXPECT_EQ(e.Pointer(), c.Pointer) << c.Bitmap;
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
        }
        EXPECT_EQ(owner.ComponentCount(), 0) << c.Bitmap;
    }
    SetImageLoader(nullptr);
    try {
        Load(R"({"File": "logo.png"})");
        ADD_FAILURE() << "loaded without a loader";
    } catch (const EDescriptionError& e) {
        EXPECT_NE(std::string(e.what()).find("logo.png: no image loader in this program"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace dotlume
