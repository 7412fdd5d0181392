#pragma once
// Waits and lookups for tests that drive a connector's browser screen against a real server:
// when its request or queue has ended, when the folder shown has been listed again after a
// change, and a file row by its name.
#include "core/MyStringsExpPaths.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/NavigationController.h"
#include "remote/RemoteListViewController.h"
#include "support/EventLoop.h"
#include "support/StoreFixtures.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace remotetest {

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

// The request in flight has ended and no busy alert is up.
inline bool settled(RemoteListViewController* screen)
{
    return testsupport::waitUntil([&] {
        return screen->model() && screen->model()->isIdle() && librarytest::alertsOnScreen().isEmpty();
    });
}

// The folder shown has been listed again since `listingsBefore` listings, and all is settled.
inline bool relisted(RemoteListViewController* screen, int listingsBefore, QSignalSpy& listings)
{
    return testsupport::waitUntil([&] { return listings.count() > listingsBefore; }) && settled(screen);
}

// The file row of that name in the folder shown.
inline const remote::Entry& fileRow(RemoteListViewController* screen, const QString& href)
{
    const QList<remote::Entry>& files = screen->model()->listEntries();
    auto it = std::find_if(files.cbegin(), files.cend(), [&](const remote::Entry& e) { return e.href == href; });
    EXPECT_NE(it, files.cend()) << qPrintable(href);
    static const remote::Entry none;
    return it == files.cend() ? none : *it;
}

// A red photo and a tone put in the device's libraries, then each sent by a browser opened
// for it alone (`open` is given the setting of the photo, then of the song, and gives the
// browser shown): each must arrive whole at `onServer(its remote name)`.
inline void sendAPhotoAndASong(const std::function<RemoteListViewController*(std::function<void(RemoteListViewController&)>)>& open,
                               const std::function<QString(const QString&)>& onServer)
{
    const QString pictures = librarytest::libraryFolder("Pictures", media::kPicturesFolderKey);
    const QString music = librarytest::libraryFolder("Music", media::kMusicFolderKey);
    librarytest::addRedPhotoAndTone(pictures, music);
    const QList<media::Asset> photos = librarytest::savedPhotos();
    ASSERT_EQ(photos.size(), 1);
    const QList<media::MediaItem> songs = media::MediaQuery().items();
    ASSERT_EQ(songs.size(), 1);
    const auto send = [&](std::function<void(RemoteListViewController&)> set) {
        RemoteListViewController* screen = open(std::move(set));
        QSignalSpy listings(screen->model(), &remote::RemoteBrowserModel::listed);
        EXPECT_TRUE(screen->uploadHere());
        EXPECT_TRUE(relisted(screen, 0, listings));
        if (ui::NavigationController* navigation = screen->navigationController())
            navigation->popToRootViewControllerAnimated(false);
    };
    send([&](RemoteListViewController& s) { s.setPhotoEntry(photos.first()); });
    const QString photoName = MyStringsExp::dateAsStringFor(photos.first()) + QStringLiteral(".jpg");
    EXPECT_EQ(readAll(onServer(photoName)), readAll(pictures + "/red.JPG")) << qPrintable(photoName);
    send([&](RemoteListViewController& s) { s.setMediaItem(songs.first()); });
    EXPECT_EQ(readAll(onServer(QStringLiteral("Tone.mp3"))), readAll(music + "/tone.mp3"))
        << "the song as it is stored, playable";
}

// Library documents named as given (".txt", holding "up <name>"), checked, in that custom
// order: what a browser's upload sends when it is handed no document of its own.
inline void checkDocuments(store::ManagedObjectContext& context, std::initializer_list<const char*> names)
{
    LibraryNames libraryNames = LibraryNames::fromRecords({}, {});
    int order = 0;
    for (const char* name : names) {
        Attachment* document =
            librarytest::makeDocument(context, libraryNames, name, "txt", nullptr, QByteArray("up ") + name);
        document->setChecked(true);
        document->setOrderedBy(order++);
    }
    ASSERT_TRUE(context.save());
}

// The three files "one.txt", "two.TXT" and "three", each holding "bytes of <its name>", came
// down as three documents of their own with those bytes (the extension in lower case).
inline void expectTheThreeFilesDownloaded(store::ManagedObjectContext& context)
{
    const QList<Attachment*> documents = librarytest::allDocuments(context);
    ASSERT_EQ(documents.size(), 3);
    QSet<QString> files;
    for (const Attachment* document : documents) {
        const QString remote = document->ext().isEmpty() ? document->name() : document->name() + "." + document->ext();
        const QString served = remote == QLatin1String("two.txt") ? QStringLiteral("two.TXT") : remote;
        EXPECT_EQ(readAll(MyStringsExp::getFilePathForAttachment(*document)), "bytes of " + served.toUtf8());
        files << MyStringsExp::getFilePathForAttachment(*document);
    }
    EXPECT_EQ(files.size(), 3) << "each document has a file of its own";
}

} // namespace remotetest
