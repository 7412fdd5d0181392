#pragma once
// Files for the upload tests of the Google Data clients: written in blocks of pattern bytes (see
// PatternBytes.h) whatever their size, and their MD5 as the fakes report what they received.
#include "support/PatternBytes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

inline QString writePatternFile(const QString& path, qint64 size)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray block = bytesOfSize(1 << 20, 3);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
    return path;
}

// In hex.
inline QByteArray md5OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    hash.addData(&file);
    return hash.result().toHex();
}

} // namespace testsupport
