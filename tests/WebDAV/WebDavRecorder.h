#pragma once
// A delegate of the WebDAV client that keeps every callback as a line, so a test compares the
// whole sequence a request produced: one outcome, and nothing after it; and listings in the
// shape of a folder on disk, so that what a server lists compares with what it holds.
#include "WebDAV/WebDAV.h"

#include "support/EventLoop.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace webdavtest {

// Every callback as a line: "listDirFailed: <text>", "makeDirSuccess" ...
struct Recorder : WebDAVDelegate {
    QStringList events;
    QList<remote::Entry> entries;
    qint64 downloaded = 0;
    int downloadChunks = 0;
    std::pair<qint64, qint64> lastUpload{-1, -1};
    std::function<void()> onOutcome;

    bool ended() const { return !events.isEmpty(); }
    QString outcome() const { return events.value(0); }

    void listDirSuccess(const QList<remote::Entry>& e) override
    {
        entries = e;
        record("listDirSuccess");
    }
    void listDirFailed(const QString& error) override { record("listDirFailed: " + error); }
    void makeDirSuccess() override { record("makeDirSuccess"); }
    void makeDirFailed(const QString& error) override { record("makeDirFailed: " + error); }
    void deleteFileSuccess() override { record("deleteFileSuccess"); }
    void deleteFileFailed(const QString& error) override { record("deleteFileFailed: " + error); }
    void moveFileSuccess() override { record("moveFileSuccess"); }
    void moveFileFailed(const QString& error) override { record("moveFileFailed: " + error); }
    void uploadFileSuccess() override { record("uploadFileSuccess"); }
    void uploadFileFailed(const QString& error) override { record("uploadFileFailed: " + error); }
    void uploadDataSuccess() override { record("uploadDataSuccess"); }
    void uploadDataFailed(const QString& error) override { record("uploadDataFailed: " + error); }
    void downloadFileSuccess(const QString& path) override { record("downloadFileSuccess: " + path); }
    void downloadFileFailed(const QString& error) override { record("downloadFileFailed: " + error); }
    void downloadFileProgress(qint64 bytes) override
    {
        downloaded += bytes;
        ++downloadChunks;
    }
    void uploadFileProgress(qint64 written, qint64 expected) override { lastUpload = {written, expected}; }

    void record(const QString& event)
    {
        events << event;
        if (onOutcome)
            onOutcome();
    }
};

// One request on a fresh client, as the screens make one, run to its outcome; the main loop
// then turns a little longer, so that anything delivered after the outcome is in the events.
inline Recorder run(const QString& user, const QString& password, const QString& address,
                    const std::function<void(WebDAV&)>& start)
{
    Recorder recorder;
    WebDAV client(user, password, address);
    client.setDelegate(&recorder);
    start(client);
    EXPECT_TRUE(testsupport::waitUntil([&] { return recorder.ended(); })) << "no outcome";
    testsupport::processEvents();
    return recorder;
}

// Rows "name|bytes" for files and "name/" for folders, sorted.
inline QStringList listed(const QList<remote::Entry>& entries)
{
    QStringList rows;
    for (const remote::Entry& e : entries)
        rows << (e.isFolder() ? e.href : e.href + '|' + e.contentLength);
    rows.sort();
    return rows;
}

// A folder on disk in the rows of `listed`.
inline QStringList held(const QString& folder)
{
    QStringList rows;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        rows << (info.isDir() ? info.fileName() + '/' : info.fileName() + '|' + QString::number(info.size()));
    rows.sort();
    return rows;
}

} // namespace webdavtest
