/*
 * Prepares settings, folders, delegate and server in that order, so that a test can add documents
 * and request them at once. The delegate owns the store, `context` points into it, and url() asks
 * the running server for its port. A derived fixture calls this SetUp before its own work.
 */
#pragma once
// A sharing server on a free port over a fresh application home: the delegate with its store,
// a Documents folder as the document root and a pictures folder for the photo library.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/RegisteredSettings.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPServer.h"
#include "platform/httpserver/HttpClients.h"
#include "platform/media/AssetsLibrary.h"
#include "sharing/FSWHTTPConnection.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

namespace sharetest {

class ShareFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisteredSettings::registerDefaults();
        auto& defaults = foundation::UserDefaults::standardUserDefaults();
        pictures = testsupport::currentHome() + "/Pictures";
        QDir().mkpath(pictures);
        defaults.setString(pictures, media::kPicturesFolderKey);
        // Port 0 lets the system choose a free one, so tests running side by side do not collide.
        defaults.setInteger(0, QStringLiteral("WebServerTestPort"));
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        // Ends the setup early, since makeDocument() uses the context without a check.
        ASSERT_NE(context, nullptr);
        root = foundation::documentsDirectory();
        QDir().mkpath(root);
        server.setType("_http._tcp.");
        server.setDocumentRoot(QUrl::fromLocalFile(root));
        server.setName("box");
        server.setConnectionFactory(FSWHTTPConnection::factory());
        ASSERT_TRUE(server.start().has_value());
    }
    void TearDown() override
    {
        // The server stops first, so that no request is answered after the delegate and its store
        // are gone.
        server.stop();
        delegate.reset();
    }

    // A document created at `created` whose file holds `bytes`; saved.
    Attachment* makeDocument(const QString& name, const QString& ext, const QDateTime& created,
                             const QByteArray& bytes, bool checked = false)
    {
        auto* a = context->insertNewObject<Attachment>();
        a->setName(name);
        a->setExt(ext);
        a->setCreated(created);
        a->setChecked(checked);
        // The path is worked out from the record, so extension and creation date are set before
        // this. Two documents with the same second and extension would share one file.
        QFile file(MyStringsExp::getFilePathForAttachment(*a));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        EXPECT_TRUE(context->save().has_value());
        return a;
    }

    QString url(const QString& path) const { return httptest::url(server.port(), path); }

    QString root;
    QString pictures;
    std::unique_ptr<TessadriveAppDelegate> delegate;
    // Not owned: it is valid only while `delegate` lives.
    store::ManagedObjectContext* context = nullptr;
    httpserver::HTTPServer server;
};

inline QDateTime utc(int y, int mo, int d, int h, int mi, int s)
{
    // The zone is fixed, so a test date means the same instant on every machine.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

} // namespace sharetest
