// The previewer's rules on their own: the kinds an extension makes, the toolbar of each, the
// route of each file to the page, the measured page and the idle count.
#include "preview/PreviewDocumentModel.h"

#include <gtest/gtest.h>

namespace {

using namespace preview;
using enum PreviewToolbarItem;

TEST(PreviewDocumentModel, EachKindOfDocumentGetsItsToolbar)
{
    const QList<PreviewToolbarItem> editable{Back, FS, Search, FS, Translate, FS, Add, FS1, Bookmarks, FS1, Lock, FS2, Action};
    const QList<PreviewToolbarItem> office{Back, FS, Search, FS, Translate, FS, Add, FS1, Bookmarks, FS2, Lock};
    const QList<PreviewToolbarItem> pdf{Back, FS, Add, FS1, Bookmarks, FS2, Lock};
    const QList<PreviewToolbarItem> webArchive{Back, FS, Search, FS, Translate, FS, Lock};
    const QList<PreviewToolbarItem> plain{Back, FS, Lock};
    // Extensions are matched by exact case, so "PDF" falls to the plain toolbar while "pdf" has
    // its own. An empty or unlisted extension falls there too. The items are references to the
    // lists above, and the comparison takes in the order and the spacers.
    const struct {
        const char* ext;
        const QList<PreviewToolbarItem>& items;
    } cases[] = {
        {"txt", editable},  {"html", editable},  {"fb2", editable},  {"pdb", editable},     {"h", editable},
        {"docx", office},   {"rtfd", office},    {"key", office},    {"pdf", pdf},          {"webarchive", webArchive},
        {"png", plain},     {"jpeg", plain},     {"zip", plain},     {"PDF", plain},        {"", plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(previewToolbarItems(PreviewDocumentKind::forExtension(QString::fromLatin1(c.ext))), c.items) << c.ext;
}

TEST(PreviewDocumentModel, SavedPositionsAndFontsFollowTheirLists)
{
    // The two flags are separate: a web archive has a saved position although its position flag is
    // off, so one cannot be derived from the other.
    const PreviewDocumentKind webArchive = PreviewDocumentKind::forExtension(QStringLiteral("webarchive"));
    EXPECT_TRUE(webArchive.savedPosition);
    EXPECT_FALSE(webArchive.position);
    EXPECT_TRUE(PreviewDocumentKind::forExtension(QStringLiteral("pdf")).savedPosition);
    EXPECT_FALSE(PreviewDocumentKind::forExtension(QStringLiteral("pdf")).translatable);
    EXPECT_TRUE(PreviewDocumentKind::forExtension(QStringLiteral("pdb")).font);
    EXPECT_FALSE(PreviewDocumentKind::forExtension(QStringLiteral("html")).font);
}

TEST(PreviewDocumentModel, EachFileTakesItsRouteToThePage)
{
    // Route and background are decided apart, and they treat case differently. FB2 and office
    // files find their route in capitals too, while "TXT" falls to the plain file route. "DOCX"
    // keeps the office route but loses the white background, which "FB2" keeps.
    const struct {
        const char* ext;
        PreviewLoadRoute route;
        bool white;
    } cases[] = {
        {"fb2", PreviewLoadRoute::FB2, true},       {"FB2", PreviewLoadRoute::FB2, true},
        {"pdb", PreviewLoadRoute::Palm, true},      {"txt", PreviewLoadRoute::Text, true},
        {"xml", PreviewLoadRoute::Text, true},      {"TXT", PreviewLoadRoute::File, false},
        {"png", PreviewLoadRoute::File, false},     {"pdf", PreviewLoadRoute::File, false},
        {"html", PreviewLoadRoute::File, true},     {"docx", PreviewLoadRoute::Office, true},
        {"DOCX", PreviewLoadRoute::Office, false},  {"rtfd", PreviewLoadRoute::Office, false},
        {"webarchive", PreviewLoadRoute::Rendered, true}, {"pages", PreviewLoadRoute::Rendered, false},
    };
    for (const auto& c : cases) {
        const PreviewLoadPlan plan = previewLoadPlan(QString::fromLatin1(c.ext));
        EXPECT_EQ(plan.route, c.route) << c.ext;
        EXPECT_EQ(plan.whiteBackground, c.white) << c.ext;
    }
}

TEST(PreviewDocumentModel, AMeasuredPageGoesToItsPendingPlace)
{
    // The target is the fraction of the measured height: 0.5 of 10000 is 5000, shown as 50.00%.
    const MeasuredPage half = measurePage(10000, PendingPosition::fromStored(0.5));
    EXPECT_EQ(half.target, 5000);
    EXPECT_EQ(half.percentText, QStringLiteral("50.00%"));
    EXPECT_TRUE(half.sliderVisible);

    // A stored number above 1 is an offset and is used as it is. Exactly 1 still counts as a
    // fraction, so it means the end, 8000, and not one point from the top.
    EXPECT_EQ(measurePage(8000, PendingPosition::fromStored(1500)).target, 1500);
    EXPECT_EQ(measurePage(8000, PendingPosition::fromStored(1)).target, 8000);
    EXPECT_EQ(measurePage(8000, PendingPosition::fromStored(0.375)).percentText, QStringLiteral("37.50%"));
    // An offset of a point is no fraction.
    EXPECT_EQ(measurePage(8000, ScrollOffset{1}).target, 1);
    EXPECT_EQ(measurePage(8000, PendingPosition()).target, 0);

    // The slider needs a height above 1024, and 1024 itself is not enough.
    EXPECT_FALSE(measurePage(1024, {}).sliderVisible);
    EXPECT_TRUE(measurePage(1025, {}).sliderVisible);
    // With nothing to scroll, the stored offset is dropped, and there is no percentage because it
    // would divide by zero.
    const MeasuredPage flat = measurePage(0, PendingPosition::fromStored(1500));
    EXPECT_EQ(flat.target, 0);
    EXPECT_TRUE(flat.percentText.isEmpty());
}

TEST(PreviewDocumentModel, TheBarsHideOnTheNinthTickOnTopAndKeepHidingUntilReset)
{
    IdleBars idle;
    // Eight ticks leave the bars alone and the ninth asks to hide them. Later ticks keep asking,
    // so a caller that missed one still hides them.
    for (int tick = 1; tick <= 8; ++tick)
        EXPECT_FALSE(idle.tick(true, false)) << tick;
    EXPECT_TRUE(idle.tick(true, false));
    EXPECT_TRUE(idle.tick(true, false));
    idle.reset();
    // A tick with the first flag off, or with the second one on, is not counted: after both calls
    // the count is still 0.
    EXPECT_FALSE(idle.tick(false, false));
    EXPECT_FALSE(idle.tick(true, true));
    EXPECT_EQ(idle.count(), 0);
}

} // namespace
