#pragma once
// Pictures made by ImageMagick (with an EXIF orientation by exiftool) and songs made by
// ffmpeg in the music folder, for the image viewer's and the slide-show sheet's tests.
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaLibrary.h"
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

} // namespace slideshowtest
