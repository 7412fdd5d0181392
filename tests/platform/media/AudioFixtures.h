#pragma once
// Speech as MP3, made the way the speech service makes it: espeak-ng speaks, lame encodes.
#include "MediaFixtures.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace mediatest {

// `lameArguments` choose the rate, the bitrate mode and so on; `stereo` doubles the one
// channel espeak-ng speaks into two (through ffmpeg) before encoding.
inline ::testing::AssertionResult makeSpeech(const QString& mp3, const QString& text,
                                             const QStringList& lameArguments = {}, bool stereo = false)
{
    const QString wav = mp3 + ".wav";
    if (auto spoken = run("espeak-ng", {"-w", wav, text}); !spoken)
        return spoken;
    if (stereo) {
        if (auto doubled = run("ffmpeg", {"-nostdin", "-y", "-loglevel", "error", "-i", wav, "-ac", "2", wav + "2.wav"});
            !doubled)
            return doubled;
        QFile::remove(wav);
        QFile::rename(wav + "2.wav", wav);
    }
    return run("lame", QStringList{"--quiet"} + lameArguments + QStringList{wav, mp3});
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace mediatest
