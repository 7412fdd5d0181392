/*
 * Checks how stored theme and transition numbers turn into bar styles, background names and
 * animations, and how strings are compared with localized ones. The theme tests write to the
 * shared settings and read the result back through MyStringsExp, so the fixture registers the
 * defaults before each test and the first checks rest on them. Random transitions accept a draw
 * function, which lets a test choose the numbers and count how many are used.
 */
#include "core/MyStringsExpThemes.h"
#include "core/RegisteredSettings.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <set>

using namespace MyStringsExp;
using graphics::Transition;
using graphics::TransitionSubtype;
using graphics::TransitionType;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

class ThemesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisteredSettings::registerDefaults(); }
};

TEST_F(ThemesTest, BarStyleFollowsTheThemeAndTheCustomBackgroundsBrightness)
{
    EXPECT_EQ(getCurrentThemeBarStyle(), UIBarStyleDefault) << "white custom background by default";
    EXPECT_EQ(getCurrentGoogleThemeBarStyle(), UIBarStyleDefault);

    // Theme 5 is the custom one and goes by the sum of its three colour parts: 0.6 + 0.5 + 0.5 =
    // 1.6 is above 1.5 and gives the default style. The other rows ignore the colour: numbers
    // below 5 give black and those above 5 the default style, even far out of range.
    const struct {
        int theme;
        foundation::FloatTriple background;
        int expected;
    } cases[] = {
        {5, {0.5f, 0.5f, 0.5f}, UIBarStyleBlack},   // 1.5 is not above 1.5
        {5, {0.6f, 0.5f, 0.5f}, UIBarStyleDefault},
        {5, {0, 0, 0}, UIBarStyleBlack},
        {0, {1, 1, 1}, UIBarStyleBlack},
        {4, {1, 1, 1}, UIBarStyleBlack},
        {-3, {1, 1, 1}, UIBarStyleBlack},
        {6, {0, 0, 0}, UIBarStyleDefault},
        {1000, {0, 0, 0}, UIBarStyleDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        defaults().setInteger(c.theme, SettingsKeys::CurrentThemeKey);
        defaults().setFloatTriple(c.background, SettingsKeys::CustomBackgroundColor);
        EXPECT_EQ(getCurrentThemeBarStyle(), c.expected);
        // The two sides read their own keys.
        EXPECT_EQ(getCurrentGoogleThemeBarStyle(), UIBarStyleDefault);
    }
    // The main theme is still 1000 from the last row, which gives the default style, so black can
    // only come from this key.
    defaults().setInteger(2, SettingsKeys::CurrentGoogleThemeKey);
    EXPECT_EQ(getCurrentGoogleThemeBarStyle(), UIBarStyleBlack);
}

TEST_F(ThemesTest, ThemeBackgroundNames)
{
    EXPECT_EQ(getThemeForIndex(0), "BackgroundBlue");
    EXPECT_EQ(getThemeForIndex(5), "BackgroundBlack");
    EXPECT_EQ(getThemeForIndex(8), "BackgroundDarkBlueLight");
    EXPECT_EQ(getThemeForIndex(10), "BackgroundGreenLight");
    EXPECT_EQ(getThemeForIndex(11), "BackgroundWhite");
    // An index outside the list gets a usable name too, the same as index 11.
    EXPECT_EQ(getThemeForIndex(-1), "BackgroundWhite");
}

TEST_F(ThemesTest, TransitionsByValue)
{
    // The rows fit three groups of four after the fade at 0, each in the order left, right, top,
    // bottom. For 7, (7 - 1) / 4 = 1 is push and (7 - 1) % 4 = 2 is from the top.
    const struct {
        int value;
        TransitionType type;
        std::optional<TransitionSubtype> subtype;
    } cases[] = {
        {0, TransitionType::Fade, std::nullopt},
        {1, TransitionType::MoveIn, TransitionSubtype::FromLeft},
        {2, TransitionType::MoveIn, TransitionSubtype::FromRight},
        {4, TransitionType::MoveIn, TransitionSubtype::FromBottom},
        {5, TransitionType::Push, TransitionSubtype::FromLeft},
        {7, TransitionType::Push, TransitionSubtype::FromTop},
        {9, TransitionType::Reveal, TransitionSubtype::FromLeft},
        {12, TransitionType::Reveal, TransitionSubtype::FromBottom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setCurrentTransition(c.value);
        const Transition t = getCurrentTransition();
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.subtype, c.subtype);
        EXPECT_DOUBLE_EQ(t.duration, 2.0);
        EXPECT_EQ(t.timing, graphics::TimingFunction::EaseInEaseOut);
    }
}

TEST_F(ThemesTest, RandomTransitionDrawsTypeThenSide)
{
    // All three lie outside 0 to 12 and ask for a random transition.
    for (int value : {13, 99, -1}) {
        setCurrentTransition(value);
        // Draws: 3 picks fade, which takes no side and no second draw.
        std::vector<unsigned> draws{3};
        // Holds draws by reference, so refilling the vector below feeds the same function. One
        // draw too many would call front() on an empty vector.
        auto draw = [&draws] { unsigned v = draws.front(); draws.erase(draws.begin()); return v; };
        Transition t = getCurrentTransition(draw);
        EXPECT_EQ(t.type, TransitionType::Fade);
        EXPECT_FALSE(t.subtype);
        // An empty list proves that the one number was used.
        EXPECT_TRUE(draws.empty());

        draws = {5, 7}; // 5 % 4 = push, 7 % 4 = from bottom
        t = getCurrentTransition(draw);
        EXPECT_EQ(t.type, TransitionType::Push);
        EXPECT_EQ(t.subtype, TransitionSubtype::FromBottom);
    }
    // The process's own generator reaches every kind.
    setCurrentTransition(13);
    std::set<int> kinds;
    // With four equally likely kinds, the chance of missing a given one in 400 tries is 0.75^400,
    // about 10^-50, so the test does not fail by chance.
    for (int i = 0; i < 400; ++i)
        kinds.insert(int(getCurrentTransition().type));
    EXPECT_EQ(kinds.size(), 4u);
}

TEST(LocalizedComparison, ComposedAndDecomposedFormsAreEqualButCaseIsNot)
{
    const QString composed = QString::fromUtf8("Caf\xC3\xA9");          // é as one code point
    const QString decomposed = QString::fromUtf8("Cafe\xCC\x81");       // e + combining acute
    // QString's own comparison goes by code units, four against five here, so the equality below
    // must come from the function itself.
    ASSERT_NE(composed, decomposed);
    EXPECT_TRUE(isEqualToLocalizedString(composed, decomposed));
    EXPECT_TRUE(isEqualToLocalizedString(decomposed, composed));
    EXPECT_TRUE(isEqualToLocalizedString("Move to Folder", "Move to Folder"));
    EXPECT_FALSE(isEqualToLocalizedString("delete", "Delete"));
    // Only the way an accent is encoded is ignored, not the accent.
    EXPECT_FALSE(isEqualToLocalizedString("Cafe", composed));
    EXPECT_FALSE(isEqualToLocalizedString("", "Delete"));
}

} // namespace
