/*
 * Checks colour arithmetic, the stored form of colours and the choice of theme pictures, in plain
 * test cases without a fixture. The cases about settings write keys into the shared user defaults
 * and then ask the getters for the current theme or text colour, so a wrong key shows up as a
 * wrong colour or picture. That store belongs to the process: the registered defaults have to be
 * in place before a case changes single keys, and the case for unset settings needs a store in
 * which those keys have no value.
 */
#include "app/UIImageOperations.h"
#include "core/CDeviceSupport.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysThemes.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

using namespace UIColor_HSVAdditions;
using graphics::Image;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// Loads the expected picture by its name, so that comparing bitmaps tells which picture a theme
// index stands for.
Image named(const char* name) { return Operations::iphoneIpadImageNamed(QString::fromLatin1(name)); }

TEST(ThemeColoursTest, HsvOfTheCornerAndMiddleColours)
{
    // Hue is in degrees, saturation and value run from 0 to 1. For (1, 0.75, 0.5) the greatest
    // component is 1 and the spread 0.5, so saturation is 0.5 / 1 and hue 60 * (0.75 - 0.5) / 0.5
    // = 30. For (1, 0, 1) the same formula gives -60, which has to wrap to 300. Greys have no
    // spread, and their hue and saturation must come out as 0 instead of a division by zero.
    const struct {
        rgb_color rgb;
        hsv_color hsv;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},           {{1, 1, 1}, {0, 0, 1}},         {{0.5, 0.5, 0.5}, {0, 0, 0.5}},
        {{1, 0, 0}, {0, 1, 1}},           {{0, 0, 1}, {240, 1, 1}},       {{1, 0, 1}, {300, 1, 1}},
        {{1, 1, 0}, {60, 1, 1}},          {{0, 1, 1}, {180, 1, 1}},       {{1, 0.75, 0.5}, {30, 0.5, 1}},
        {{0.5, 0.25, 0.25}, {0, 0.5, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b);
        const hsv_color hsv = HSVfromRGB(c.rgb);
        EXPECT_FLOAT_EQ(hsv.hue, c.hsv.hue);
        EXPECT_FLOAT_EQ(hsv.sat, c.hsv.sat);
        EXPECT_FLOAT_EQ(hsv.val, c.hsv.val);
    }
}

TEST(ThemeColoursTest, ComponentsOfAColour)
{
    // Unlike HSVfromRGB, this helper gives the hue as a fraction of the full circle, so blue is
    // 240 / 360, about 0.667.
    EXPECT_NEAR(hue(QColor::fromRgbF(0, 0, 1)), 240.0f / 360, 1e-6);
    const QColor c = QColor::fromRgbF(0.2f, 0.4f, 0.6f);
    EXPECT_NEAR(value(c), 0.6f, 1e-4);
    EXPECT_NEAR(brightness(c), 0.6f, 1e-4);
    // Saturation is the spread over the greatest component: (0.6 - 0.2) / 0.6 = 2/3.
    EXPECT_NEAR(saturation(c), 2.0f / 3, 1e-4);
    EXPECT_NEAR(red(c), 0.2f, 1e-4);
    EXPECT_NEAR(green(c), 0.4f, 1e-4);
    EXPECT_NEAR(blue(c), 0.6f, 1e-4);
}

TEST(ThemeColoursTest, HsvComesBackFromAColourBuiltOfIt)
{
    // The colour picker places its markers by this round trip.
    for (float h : {0.f, 17.f, 60.f, 95.5f, 180.f, 239.f, 300.f, 345.f})
        for (float s : {0.1f, 0.5f, 1.f})
            for (float v : {0.2f, 0.75f, 1.f}) {
                SCOPED_TRACE(::testing::Message() << h << " " << s << " " << v);
                // QColor wants the hue as a fraction, hence the division by 360. The lists leave
                // out saturation 0 and value 0, because a grey or black has no hue that could come
                // back.
                const QColor c = QColor::fromHsvF(h / 360, s, v);
                const hsv_color back = HSVfromRGB({red(c), green(c), blue(c)});
                // QColor keeps 16 bits a component.
                EXPECT_NEAR(back.hue, h, 0.05);
                // Hue and saturation are quotients, so rounding weighs more in dark, pale colours.
                // At saturation 0.1 and value 0.2 the components span just 0.02, and one step of
                // 1/65535 moves the hue by about 60 * 0.000015 / 0.02 = 0.046 degrees. Value is a
                // plain component and can be held to a tighter bound.
                EXPECT_NEAR(back.sat, s, 1e-3);
                EXPECT_NEAR(back.val, v, 1e-4);
            }
}

TEST(ThemeColoursTest, StoredColoursDropAlphaAndReadBackOpaque)
{
    const QVariantList stored = getArray(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
    ASSERT_EQ(stored.size(), 3);
    // QColor keeps 16 bits a component.
    EXPECT_NEAR(stored[0].toFloat(), 0.25f, 1e-4);
    EXPECT_NEAR(stored[1].toFloat(), 0.5f, 1e-4);
    EXPECT_NEAR(stored[2].toFloat(), 0.75f, 1e-4);
    EXPECT_EQ(fromArray(stored), QColor::fromRgbF(0.25f, 0.5f, 0.75f, 1));

    // Through the settings file and back, as the theme chooser stores them.
    defaults().setObject(stored, SettingsKeys::CustomText1Color);
    // The order matters: the value is written out first, then the shared state is dropped, so the
    // getter below can't answer from what was still in memory.
    defaults().synchronize();
    foundation::resetSharedState();
    EXPECT_EQ(getCurrentThemeTextColor(), QColor::fromRgbF(0.25f, 0.5f, 0.75f));

    const QColor black = QColor::fromRgbF(0, 0, 0);
    // Null, a list that is too short, words in place of numbers and a bare number each give opaque
    // black, so a damaged setting still yields a usable colour. A fourth element is ignored, as
    // the last line shows: 0.5 doesn't become the alpha.
    EXPECT_EQ(fromArray(QVariant()), black);
    EXPECT_EQ(fromArray(QVariantList{0.5, 0.5}), black);
    EXPECT_EQ(fromArray(QVariantList{"a", "b", "c"}), black);
    EXPECT_EQ(fromArray(QVariant(0.5)), black);
    EXPECT_EQ(fromArray(QVariantList{1, 0, 0, 0.5}), QColor::fromRgbF(1, 0, 0));
}

TEST(ThemeColoursTest, OnePixelImageOfAColour)
{
    const Image image = imageWithColor(QColor(10, 200, 30));
    EXPECT_EQ(image.bitmap().size(), QSize(1, 1));
    EXPECT_EQ(image.scale(), 1.0);
    EXPECT_EQ(image.bitmap().pixelColor(0, 0), QColor(10, 200, 30));
}

TEST(ThemeColoursTest, EveryThemeBackgroundIsThereDarkOrLight)
{
    // Samples one pixel in eight each way, which is enough to tell a dark picture from a light
    // one.
    const auto meanLightness = [](const QImage& bitmap) {
        double sum = 0;
        for (int y = 0; y < bitmap.height(); y += 8)
            for (int x = 0; x < bitmap.width(); x += 8)
                sum += bitmap.pixelColor(x, y).lightnessF();
        // Adding 7 before dividing rounds up to the number of samples taken: a height of 480 gives
        // 60 rows, 481 gives 61.
        return sum / ((bitmap.height() + 7) / 8 * ((bitmap.width() + 7) / 8));
    };
    // 0 to 4 and the black one carry white text on black bars; 6 to 10 and the white one the
    // default bars.
    for (int index = -1; index <= 11; ++index) {
        SCOPED_TRACE(index);
        const Image image = Operations::getThemeForIndex(index);
        // Has to stop the test here, since an empty bitmap would make the divisor in meanLightness
        // zero.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSizeF(320, 480));
        // Index 5 is the black picture and counts as dark; -1, which lies below the range, is
        // expected to be light like 11.
        const bool light = index < 0 || index > 5;
        if (light)
            EXPECT_GT(meanLightness(image.bitmap()), 0.7);
        else
            EXPECT_LT(meanLightness(image.bitmap()), 0.45);
    }
    EXPECT_EQ(Operations::getThemeForIndex(5).bitmap(), named("BackgroundBlack").bitmap());
    EXPECT_EQ(Operations::getThemeForIndex(11).bitmap(), named("BackgroundWhite").bitmap());
    EXPECT_EQ(Operations::getThemeForIndex(-1).bitmap(), named("BackgroundWhite").bitmap());
    // Guards against a lookup that answers different indexes with the same picture.
    EXPECT_NE(Operations::getThemeForIndex(0).bitmap(), Operations::getThemeForIndex(1).bitmap());
}

TEST(ThemeColoursTest, RegisteredDefaultsGiveAWhiteBackgroundAndDarkTexts)
{
    RegisteredSettings::registerDefaults();
    for (const Image& image : {Operations::getCurrentTheme(), Operations::getCurrentGoogleTheme()}) {
        // A size of one pixel shows that the background is made from a stored colour and isn't the
        // BackgroundWhite picture.
        ASSERT_EQ(image.bitmap().size(), QSize(1, 1));
        EXPECT_EQ(image.bitmap().pixelColor(0, 0), QColor(Qt::white));
    }
    EXPECT_EQ(getCurrentThemeTextColor(), QColor::fromRgbF(0, 0, 0));
    EXPECT_EQ(getCurrentGoogleThemeTextColor(), QColor::fromRgbF(0, 0, 0));
    EXPECT_EQ(getCurrentThemeText1Color(), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    EXPECT_EQ(getCurrentGoogleThemeText1Color(), QColor::fromRgbF(0.2f, 0.2f, 0.2f));
}

TEST(ThemeColoursTest, CurrentThemesFollowTheirOwnSettings)
{
    RegisteredSettings::registerDefaults();
    // For the current theme, 5 selects the custom background colour, whereas getThemeForIndex(5)
    // gives the BackgroundBlack picture.
    defaults().setInteger(5, SettingsKeys::CurrentThemeKey);
    defaults().setObject(QVariantList{1.0, 0.0, 0.0}, SettingsKeys::CustomBackgroundColor);
    const Image red = Operations::getCurrentTheme();
    ASSERT_EQ(red.bitmap().size(), QSize(1, 1));
    EXPECT_EQ(red.bitmap().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(Operations::getCurrentGoogleTheme().bitmap().pixelColor(0, 0), QColor(Qt::white));

    // The custom red is still stored, but any index other than 5 tried here brings its picture
    // back.
    defaults().setInteger(7, SettingsKeys::CurrentThemeKey);
    EXPECT_EQ(Operations::getCurrentTheme().bitmap(), named("BackgroundRedLight").bitmap());

    defaults().setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    defaults().setObject(QVariantList{0.0, 0.0, 1.0}, SettingsKeys::CustomGoogleText1Color);
    defaults().setObject(QVariantList{0.0, 1.0, 0.0}, SettingsKeys::CustomGoogleText2Color);
    EXPECT_EQ(Operations::getCurrentGoogleTheme().bitmap(), named("BackgroundGreen").bitmap());
    // The getters count one behind the keys: the plain text getter reads the Text1 key, and the
    // Text1 getter reads the Text2 key.
    EXPECT_EQ(getCurrentGoogleThemeTextColor(), QColor::fromRgbF(0, 0, 1));
    EXPECT_EQ(getCurrentGoogleThemeText1Color(), QColor::fromRgbF(0, 1, 0));
    EXPECT_EQ(getCurrentThemeTextColor(), QColor::fromRgbF(0, 0, 0));
}

TEST(ThemeColoursTest, UnsetSettingsReadAsThemeZeroAndBlack)
{
    // A missing integer reads as 0, and theme 0 is the blue picture.
    EXPECT_EQ(Operations::getCurrentTheme().bitmap(), named("BackgroundBlue").bitmap());
    EXPECT_EQ(getCurrentGoogleThemeText1Color(), QColor::fromRgbF(0, 0, 0));
    defaults().setInteger(5, SettingsKeys::CurrentGoogleThemeKey);
    // Index 5 asks for a custom colour, and with none stored the background falls back to black.
    EXPECT_EQ(Operations::getCurrentGoogleTheme().bitmap().pixelColor(0, 0), QColor(Qt::black));
}

TEST(ThemeColoursTest, TheTabletLayoutLooksUpPngNames)
{
    // The idiom is shared by the process, so a destructor puts it back even when an ASSERT leaves
    // the test early.
    struct IdiomReset {
        ~IdiomReset() { setUserInterfaceIdiom(UserInterfaceIdiom::Unspecified); }
    } reset;

    setUserInterfaceIdiom(UserInterfaceIdiom::Phone);
    EXPECT_FALSE(named("BackgroundRedLight").isNull()) << "a name without extension also finds its .png";
    EXPECT_FALSE(named("BackgroundRedLight.png").isNull());
    EXPECT_TRUE(named("NoSuchImage").isNull());

    setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    const Image onPad = named("BackgroundRedLight");
    ASSERT_FALSE(onPad.isNull());
    EXPECT_EQ(onPad.bitmap(), Operations::getThemeForIndex(7).bitmap());
    // On the tablet the extension is appended whatever the name holds, so a name that already has
    // one finds nothing.
    EXPECT_TRUE(named("BackgroundRedLight.png").isNull()) << "looked up as BackgroundRedLight.png.png";
}

} // namespace
