#pragma once
// Pictures made by ImageMagick (with an EXIF orientation by exiftool) and songs made by
// ffmpeg in the music folder, for the image viewer's and the slide-show sheet's tests; a stand-in
// for the shared music player and the options sheet's Start, for every picture slide show's.
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/NavigationController.h"
#include "preview/SelectSlideShowOptionViewController.h"
#include "preview/SlideShowMusicPlayer.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

namespace slideshowtest {

inline ::testing::AssertionResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return ::testing::AssertionFailure() << program.toStdString() << ": "
                                             << process.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
}

// `convert` arguments that draw the picture, then the file to write.
inline ::testing::AssertionResult picture(const QString& path, const QStringList& drawing)
{
    return run(QStringLiteral("convert"), QStringList(drawing) << path);
}

inline ::testing::AssertionResult setExifOrientation(const QString& path, int orientation)
{
    return run(QStringLiteral("exiftool"),
               {"-q", "-n", "-overwrite_original", QStringLiteral("-Orientation=%1").arg(orientation), path});
}

// A one-second tone titled `title` in the test home's music folder, found through the library.
inline std::optional<media::MediaItem> song(const QString& title)
{
    const QString music = testsupport::currentHome() + QStringLiteral("/Music");
    QDir().mkpath(music);
    foundation::UserDefaults::standardUserDefaults().setString(music, media::kMusicFolderKey);
    const QString path = music + "/" + title + ".mp3";
    EXPECT_TRUE(run("ffmpeg", {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                               "-metadata", "title=" + title, "-c:a", "libmp3lame", "-b:a", "64k", path}));
    for (const media::MediaItem& item : media::MediaQuery().items())
        if (item.title() == title)
            return item;
    ADD_FAILURE() << "no song " << title.toStdString();
    return std::nullopt;
}

// Stands for the shared player, on which other programs may be playing.
class FakeMusicPlayer : public preview::MusicPlayer {
public:
    void playSongRepeated(const media::MediaItem& song) override { playing = song.persistentID(); }
    void stop() override { playing.reset(); }
    bool isPlaying() const override { return playing.has_value(); }
    std::optional<quint64> nowPlayingID() const override { return playing; }
    std::optional<quint64> playing;
};

// Starts a picture screen's show through the options sheet's Start Slideshow, music off.
template <typename Screen>
void startShow(ui::NavigationController& nav, Screen& screen)
{
    screen.playAction();
    auto* sheet = qobject_cast<SelectSlideShowOptionViewController*>(nav.modalViewController());
    ASSERT_NE(sheet, nullptr);
    (void)sheet->view();
    sheet->startSlideshow();
    testsupport::processEvents();
    EXPECT_EQ(nav.modalViewController(), nullptr);
    EXPECT_TRUE(screen.isPlaying());
}

} // namespace slideshowtest
