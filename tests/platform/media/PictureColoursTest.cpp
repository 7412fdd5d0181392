// The pictures an album shows (its poster and its rows are item thumbnails, a tapped item its
// full-screen picture) keep the colours of the file, whatever kind of PNG it is.
#include "platform/media/AssetInternal.h"
#include "support/PngKinds.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace media;

namespace {

// Wide enough that both the thumbnail and the full-screen picture shrink it by more than half:
// that is where a 1-bit picture came out dithered to black and white.
TEST(PictureColours, everyKindOfPngKeepsItsColourInThumbnailAndFullScreenPicture)
{
    const QString pictures = testsupport::currentHome() + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    for (const auto& kind : testsupport::pngKinds()) {
        SCOPED_TRACE(kind.name);
        const QString path = QDir(pictures).filePath(QString::fromUtf8(kind.name) + ".png");
        ASSERT_TRUE(testsupport::makePng(kind, path, 2100, 300));
        auto record = detail::readAssetRecord(pictures, path);
        ASSERT_TRUE(record);
        const Asset asset(std::make_shared<const detail::AssetRecord>(std::move(*record)));
        const QImage thumbnail = asset.thumbnail();
        EXPECT_EQ(thumbnail.size(), QSize(Asset::kThumbnailSide, Asset::kThumbnailSide));
        EXPECT_TRUE(testsupport::showsColourOf(kind, thumbnail));
        const QImage fullScreen = asset.defaultRepresentation().fullScreenImage();
        EXPECT_EQ(fullScreen.size(), QSize(1024, 146));
        EXPECT_TRUE(testsupport::showsColourOf(kind, fullScreen));
    }
}

} // namespace
