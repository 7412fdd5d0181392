#pragma once
// Sound and video files made by ffmpeg: one second of a tone, and one second of a test
// picture with that tone (the sound track is what gives a video its length when no player
// runs). The container follows the file's extension.
#include "MediaFixtures.h"

#include <QString>
#include <QStringList>

namespace mediatest {

inline ::testing::AssertionResult makeSound(const QString& path)
{
    return run("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                          "-c:a", "libmp3lame", path});
}

inline ::testing::AssertionResult makeMovie(const QString& path)
{
    return run("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                          "testsrc=size=160x120:rate=10:duration=1", "-f", "lavfi", "-i", "sine=duration=1", "-c:v",
                          "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
}

} // namespace mediatest
