/*
 * Turns stored appearance settings into bar styles, background names and slide-show transitions,
 * and compares titles by the rules of the default locale. Settings are read at each call, so a
 * change shows the next time a caller asks. The two bar style functions differ only in the keys
 * they pass to barStyleFor. The comparison keeps one ICU collator per thread and renews it when
 * the default locale changes.
 */
#include "core/MyStringsExpThemes.h"

#include "core/SettingsKeysPreview.h"
#include "core/SettingsKeysThemes.h"
#include "platform/foundation/UserDefaults.h"

#include <QRandomGenerator>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <memory>

namespace MyStringsExp {
namespace {

int barStyleFor(const QString& themeKey, const QString& backgroundKey)
{
    auto& defaults = foundation::UserDefaults::standardUserDefaults();
    // Values above 5 give the default style and values below 5 the black one; only 5 depends on
    // the stored background colour.
    const int theme = defaults.integerForKey(themeKey);
    if (theme > 5)
        return UIBarStyleDefault;
    if (theme != 5)
        return UIBarStyleBlack;
    // Without a stored colour the background counts as black, which leads to the black style.
    const auto rgb = defaults.floatTripleForKey(backgroundKey).value_or(foundation::FloatTriple{0.f, 0.f, 0.f});
    // Summed in single precision, in this order, so that (0.5, 0.5, 0.5) lands on exactly 1.5.
    float sum = rgb[0];
    sum += rgb[1];
    sum += rgb[2];
    // The sum must exceed half of the maximum of 3: (0.6, 0.6, 0.6) gives the default style, while
    // a sum of exactly 1.5 stays black.
    return sum > 1.5f ? UIBarStyleDefault : UIBarStyleBlack;
}

} // namespace

int getCurrentThemeBarStyle()
{
    return barStyleFor(SettingsKeys::CurrentThemeKey, SettingsKeys::CustomBackgroundColor);
}

int getCurrentGoogleThemeBarStyle()
{
    return barStyleFor(SettingsKeys::CurrentGoogleThemeKey, SettingsKeys::CustomGoogleBackgroundColor);
}

QString getThemeForIndex(int index)
{
    // The position in this table is the index, so reordering changes what a given index means: 5
    // is "BackgroundBlack", and 11 is already past the end and gives white.
    static const char* const names[] = {
        "BackgroundBlue",      "BackgroundDarkBlue",      "BackgroundGreen",       "BackgroundRed",
        "BackgroundViolet",    "BackgroundBlack",         "BackgroundBlueLight",   "BackgroundRedLight",
        "BackgroundDarkBlueLight", "BackgroundVioletLight", "BackgroundGreenLight",
    };
    if (index < 0 || index >= int(std::size(names)))
        return QStringLiteral("BackgroundWhite");
    return QString::fromLatin1(names[index]);
}

graphics::Transition getCurrentTransition(const std::function<unsigned()>& draw)
{
    using graphics::TransitionSubtype;
    using graphics::TransitionType;
    const int v = foundation::UserDefaults::standardUserDefaults().integerForKey(SettingsKeys::CurrentTransition);

    graphics::Transition t;
    t.duration = 2.0;
    t.timing = graphics::TimingFunction::EaseInEaseOut;

    static const TransitionSubtype sides[] = {TransitionSubtype::FromLeft, TransitionSubtype::FromRight,
                                              TransitionSubtype::FromTop, TransitionSubtype::FromBottom};
    if (v == 0) {
        t.type = TransitionType::Fade;
    } else if (v >= 1 && v <= 12) {
        static const TransitionType kinds[] = {TransitionType::MoveIn, TransitionType::Push, TransitionType::Reveal};
        // Values 1 to 12 run through four sides for each of three kinds: 7 gives 6 / 4 = 1, Push,
        // and 6 % 4 = 2, FromTop.
        t.type = kinds[(v - 1) / 4];
        t.subtype = sides[(v - 1) % 4];
    } else {
        const auto next = [&draw] { return draw ? draw() : QRandomGenerator::global()->generate(); };
        static const TransitionType randomKinds[] = {TransitionType::MoveIn, TransitionType::Push,
                                                     TransitionType::Reveal, TransitionType::Fade};
        // Reached for negative values and those above 12. The kind is drawn first and the side
        // second, and a fade takes no second draw, so a supplied `draw` must deliver its numbers
        // in that order.
        t.type = randomKinds[next() % 4];
        if (t.type != TransitionType::Fade)
            t.subtype = sides[next() % 4];
    }
    return t;
}

void setCurrentTransition(int value)
{
    // Stored without a range check; getCurrentTransition treats values outside 0 to 12 as random.
    foundation::UserDefaults::standardUserDefaults().setInteger(value, SettingsKeys::CurrentTransition);
}

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};

// One collator a thread: screens compare titles on the main thread, but nothing forbids a
// worker, and a collator must not be shared while it compares.
UCollator* localeCollator()
{
    thread_local std::unique_ptr<UCollator, CollatorCloser> collator;
    thread_local std::string forLocale;
    const std::string locale = uloc_getDefault();
    // Opening a collator is costly, so it is reused until the default locale's name differs from
    // the one it was opened for.
    if (!collator || forLocale != locale) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(ucol_open(locale.c_str(), &status));
        // The status is reset within the call because ICU functions do nothing when handed a
        // status that already holds a failure.
        if (U_FAILURE(status) || !collator)
            collator.reset(ucol_open("", &(status = U_ZERO_ERROR)));
        // With normalization on, canonically equivalent texts match even when their combining
        // marks are stored in a different order.
        if (collator)
            ucol_setAttribute(collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        forLocale = locale;
    }
    // The thread keeps ownership: callers must not close the collator or hold it past the next
    // call, which may replace it.
    return collator.get();
}

} // namespace

bool isEqualToLocalizedString(const QString& receiver, const QString& other)
{
    // Identical texts need no collator, so they match even when none could be opened; in that case
    // differing texts count as unequal.
    if (receiver == other)
        return true;
    UCollator* collator = localeCollator();
    if (!collator)
        return false;
    return ucol_strcoll(collator, reinterpret_cast<const UChar*>(receiver.utf16()), receiver.size(),
                        reinterpret_cast<const UChar*>(other.utf16()), other.size())
        == UCOL_EQUAL;
}

} // namespace MyStringsExp
