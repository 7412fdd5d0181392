#pragma once
// Archives made the way other programs make them: Info-ZIP's zip, 7-Zip, and python3's zipfile
// for the odd ones no archiver writes on purpose.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace ziptest {

struct ToolRun {
    int exitCode = -1;
    QString output;
};

inline ToolRun tool(const QString& dir, const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, program + QStringLiteral(" did not run: ") + process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

inline bool writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = QDateTime())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Written bytes still buffered would stamp the file again when they reach it.
    if (modified.isValid() && (!file.flush() || !file.setFileTime(modified, QFileDevice::FileModificationTime)))
        return false;
    return true;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that deflate well, and bytes that do not.
inline QByteArray textBytes(int lines)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += "line " + QByteArray::number(i) + " of the tree\n";
    return bytes;
}
inline QByteArray noiseBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

// Runs a python3 program with `archive` as its argument; the program writes the archive with
// zipfile.
inline ToolRun python(const QString& archive, const QString& program)
{
    return tool(QFileInfo(archive).absolutePath(), QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\n") + program, archive});
}

} // namespace ziptest
