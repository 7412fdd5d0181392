#pragma once
// The program's web server as the library list starts it, on a free port, over the test's own
// library: documents are added as records with their files, and requests are made by real
// clients.
#include "app/TessadriveAppDelegate.h"
#include "core/Entities.h"
#include "core/MyStringsExpPaths.h"
#include "core/Notifications.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/httpserver/HTTPServer.h"
#include "platform/httpserver/HttpClients.h"
#include "sharing/FSWHTTPConnection.h"
#include "support/EventLoop.h"
#include "support/QtPrinters.h"
#include "support/TestHome.h"

#include "FormAction.h"

#include <QCoreApplication>
#include <QEvent>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace sharingtest {

class SharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TessadriveAppDelegate::initialize();
        delegate = std::make_unique<TessadriveAppDelegate>();
        context = delegate->managedObjectContext();
        ASSERT_NE(context, nullptr);
        documents = foundation::documentsDirectory();
        ASSERT_TRUE(QDir().mkpath(documents));
        foundation::UserDefaults::standardUserDefaults().setInteger(0, QStringLiteral("WebServerTestPort"));
        server.setType("_http._tcp.");
        server.setDocumentRoot(QUrl::fromLocalFile(documents));
        server.setName("box");
        server.setConnectionFactory(FSWHTTPConnection::factory());
        ASSERT_TRUE(server.start().has_value());
        foundation::NotificationCenter::defaultCenter().observe(&observer, newFileUploaded, [this] { ++reloads; });
    }
    void TearDown() override
    {
        server.stop();
        testsupport::processEvents();
        delegate.reset();
    }

    Attachment* addDocument(const QString& name, const QString& ext, qint64 created, const QByteArray& bytes,
                            bool checked = true, bool withFile = true)
    {
        auto* doc = context->insertNewObject<Attachment>();
        doc->setName(name);
        doc->setExt(ext);
        doc->setCreated(QDateTime::fromSecsSinceEpoch(created, Qt::UTC));
        doc->setChecked(checked);
        EXPECT_TRUE(context->save().has_value());
        if (withFile) {
            QFile file(MyStringsExp::getFilePathForAttachment(*doc));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        return doc;
    }
    QList<Attachment*> documentsInStore()
    {
        auto all = context->executeFetchRequestAs<Attachment>({QString::fromLatin1(Attachment::kEntityName)});
        return all ? *all : QList<Attachment*>();
    }
    QStringList filesIn(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString url(const QString& path) const { return httptest::url(server.port(), path); }
    // The status code of a request made with curl and `args`, the body into `body` when given.
    QString curlStatus(const QStringList& args, QByteArray* body = nullptr)
    {
        const auto r = httptest::curl(QStringList{"-o", body ? "-" : "/dev/null", "-w", "\n%{http_code}"} + args);
        const qsizetype cut = r.out.lastIndexOf('\n');
        if (body)
            *body = r.out.left(cut);
        return QString::fromLatin1(r.out.mid(cut + 1));
    }
    // The status code of a GET.
    QString status(const QString& path, QByteArray* body = nullptr) { return curlStatus({url(path)}, body); }
    QByteArray page() { return httptest::curl({url("/")}).out; }
    // The address the page's forms post to, with the form token in it.
    QString postUrl() { return url(sharetest::formActionOf(page())); }
    // The status of a POST of `body` to the forms' address as the Delete buttons send it.
    QString postForm(const QByteArray& body, QByteArray* answer = nullptr)
    {
        return curlStatus({"-H", "Content-Type: text/plain", "--data-binary", QString::fromLatin1(body), postUrl()}, answer);
    }

    std::unique_ptr<TessadriveAppDelegate> delegate;
    store::ManagedObjectContext* context = nullptr;
    QString documents;
    httpserver::HTTPServer server;
    QObject observer;
    int reloads = 0;
};

// Python helpers for the tests' raw clients: exchange() sends a request on a new connection
// (optionally only part of it, then goes away) and answers the status and the whole answer.
inline const QString pythonExchange = QStringLiteral(R"py(
import socket
def exchange(port, request, send_only=-1):
    s = socket.create_connection(("127.0.0.1", port))
    if send_only >= 0:
        s.sendall(request[:send_only])
        s.close()
        return "none", b""
    s.sendall(request)
    s.settimeout(20)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            b = s.recv(65536)
            if not b: break
            data += b
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            k, _, v = line.partition(b":")
            if k.strip().lower() == b"content-length": length = int(v)
        while len(body) < length:
            b = s.recv(65536)
            if not b: break
            body += b
            data += b
    except socket.timeout:
        pass
    s.close()
    return (data.split(b" ")[1].decode() if data.startswith(b"HTTP/") else "none"), data
)py");

// The statuses a python client of the tests printed, a JSON array of texts; the run must end well.
inline QStringList statusesOf(const httptest::ToolRun& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    QStringList statuses;
    for (const auto& v : QJsonDocument::fromJson(run.out).array())
        statuses << v.toString();
    return statuses;
}

// Bytes that differ at every position of a period prime to the chunk size.
inline QByteArray patterned(qsizetype size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed) % 251);
    return bytes;
}

} // namespace sharingtest
