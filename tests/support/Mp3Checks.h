#pragma once
// Real MP3s and the checks a joined file must pass, for every test of speech and joined files:
// pieces spoken by espeak-ng and encoded by lame, lengths as ffprobe reads them, decoding by
// mpg123, and the CRC the joined file's tag keeps, recomputed by zlib.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <zlib.h>

namespace testsupport {

// False when either tool fails; the WAV beside `mp3` is removed.
inline bool makeSpokenMp3(const QString& mp3, const QString& text)
{
    const QString wav = mp3 + QStringLiteral(".wav");
    const bool made = QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) == 0
        && QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), wav, mp3}) == 0;
    QFile::remove(wav);
    return made;
}

// Seconds; 0 when ffprobe cannot tell.
inline double ffprobeDuration(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("default=nw=1:nk=1"), path});
    probe.waitForFinished(60000);
    return probe.readAllStandardOutput().trimmed().toDouble();
}

// Empty when mpg123 decodes the whole file without an error; else what it said.
inline QString mpg123DecodeError(const QString& path)
{
    QProcess decode;
    decode.start(QStringLiteral("mpg123"), {QStringLiteral("-t"), path});
    if (!decode.waitForFinished(60000))
        return QStringLiteral("mpg123 did not finish");
    if (decode.exitStatus() != QProcess::NormalExit || decode.exitCode() != 0)
        return QString::fromLocal8Bit(decode.readAllStandardError());
    return {};
}

// The CRC of everything after byte 472, where the joined file's tag keeps it (at 468).
inline quint32 zlibCrcFrom472(const QByteArray& bytes)
{
    if (bytes.size() < 472)
        return 0;
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()) + 472,
                         uInt(bytes.size() - 472)));
}

inline quint32 storedCrc(const QByteArray& bytes)
{
    quint32 value = 0;
    for (int i = 0; i < 4 && 468 + i < bytes.size(); ++i)
        value = (value << 8) | quint8(bytes[468 + i]);
    return value;
}

} // namespace testsupport
