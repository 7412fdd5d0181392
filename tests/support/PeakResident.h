#pragma once
// The process's peak resident size so far, for the tests that check a transfer streams rather
// than holding the whole body.
#include <QFile>

namespace testsupport {

// In bytes; -1 when the kernel does not tell.
inline qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The most a streaming transfer may grow the peak by, given what it would be in a plain build.
// AddressSanitizer keeps freed memory in quarantine, so there the peak says nothing about
// streaming; the transfers still run and must still complete.
inline qint64 peakGrowthAllowance(qint64 plainBuild)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)plainBuild;
    return qint64(4) << 30;
#else
    return plainBuild;
#endif
}

} // namespace testsupport
