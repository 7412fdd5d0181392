#pragma once
// Bodies for transfer tests: bytes of any size with no repeat a short shift would hide, so a
// piece lost, doubled or misplaced shows in a byte-for-byte comparison.
#include <QByteArray>

namespace testsupport {

inline QByteArray bytesOfSize(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7 + i / 251);
    return bytes;
}

} // namespace testsupport
