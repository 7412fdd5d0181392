// The 4shared client's upload chain, form post, links and transfers against the fake service:
// the steps' arguments and refusals, the part header as the service reads it, files that reach
// the service whole, failed posts that leave nothing behind, and downloads that take only a
// whole 2xx body.
#include "fourshared/ForSharedAwait.h"
#include "fourshared/ForSharedClient.h"
#include "support/EventLoop.h"
#include "support/FakeForShared.h"
#include "support/PatternBytes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace fourshared;
using fourshared::testing::await;
using fourshared::testing::errorOf;
using testsupport::FakeForShared;
using testsupport::waitUntil;

namespace {

// Gives the digest as lower-case hex, the form toHex writes. The tests compare it with the fake's
// digest as plain strings, so both sides have to keep to that form.
QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Googletest makes a new fixture for each test, so the fake service, its log and the temporary
// folder start fresh. Within one test they are shared by all its cases, which is why several loops
// clear the log before a case.
class ForSharedTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, though TearDown still runs.
        ASSERT_TRUE(fake.isRunning());
        ASSERT_TRUE(folder.isValid());
        root = fake.rootId();
    }

    void TearDown() override
    {
        // Adds a check to the tests of this fixture: a request the fake marked with a problem
        // fails the test even when the client got the answer it wanted. Requests dropped by
        // clearLog are no longer seen here.
        for (const FakeForShared::Request& r : fake.requests())
            EXPECT_TRUE(r.problem.isEmpty()) << r.method.toStdString() << ": " << r.problem.toStdString();
    }

    // Makes a new client at each call. Several tests start a transfer on the temporary itself,
    // which is destroyed at the end of that statement, so a started call must be able to go on
    // without the client that started it.
    ForSharedClient client() const
    {
        return ForSharedClient({fake.address(), FakeForShared::kNamespace}, FakeForShared::kLogin,
                               FakeForShared::kPassword);
    }

    // WriteOnly truncates, so later cases can use a name again: "source" holding "hello" becomes
    // empty when the empty case writes it. The file is closed on return, so the bytes are written
    // out before the caller passes the path on. EXPECT is used because ASSERT cannot leave a
    // function that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }

    // The six steps as the browser takes them, up to the form's address; the file's id.
    struct Prepared {
        // The id uploadStartFile gave. The form post has to name it again, and the checks look the
        // file up in the fake by it.
        qint64 id = 0;
        QUrl form;
    };
    // Stops at the first step that fails, with the failure already recorded. Callers still need
    // ASSERT_TRUE before they read the result, because ADD_FAILURE does not end the test.
    std::optional<Prepared> prepare(const QString& name, qint64 size) const
    {
        const ForSharedClient c = client();
        // Returns std::nullopt rather than an optional, so that "return failed(...)" both records
        // the step and converts to this function's empty result.
        const auto failed = [](const char* step, const ForSharedError& error) {
            ADD_FAILURE() << step << ": " << error.reason.toStdString();
            return std::nullopt;
        };
        const auto free = await<qint64>([&](auto d) { return c.startGetFreeSpace(d); });
        // This branch is taken for a failed call and also for a good answer that is too small. In
        // the second case there is no error to read, hence errorOf here and plain error() in the
        // later steps, which only test for failure.
        if (!free || !ForSharedClient::hasRoomFor(*free, size))
            return failed("getFreeSpace", errorOf(free));
        const auto limit = await<qint64>([&](auto d) { return c.startGetMaxFileSize(d); });
        if (!limit || !ForSharedClient::hasRoomFor(*limit, size))
            return failed("getMaxFileSize", errorOf(limit));
        // From here on the service holds an entry for the file, before a single byte of it is
        // sent. AFailedPostRemovesTheFileTheServiceStarted depends on that.
        const auto id = await<qint64>([&](auto d) { return c.startUploadStartFile(name, size, d); });
        if (!id)
            return failed("uploadStartFile", id.error());
        const auto key = await<QString>([&](auto d) { return c.startCreateUploadSessionKey(d); });
        if (!key)
            return failed("createUploadSessionKey", key.error());
        const auto center = await<qint64>([&](auto d) { return c.startGetNewFileDataCenter(d); });
        if (!center)
            return failed("getNewFileDataCenter", center.error());
        // Has to come last: it takes both the session key and the data center number that the two
        // steps before it returned.
        const auto form = await<QUrl>([&](auto d) { return c.startGetUploadFormUrl(*center, *key, d); });
        if (!form)
            return failed("getUploadFormUrl", form.error());
        return Prepared{*id, *form};
    }

    // Posts the source file to the prepared address and waits for the outcome. The content type is
    // fixed to text/plain, which the header check in the first test relies on. The two pointers
    // may be null; otherwise they receive the progress values.
    ForSharedResult<qint64> post(const Prepared& prepared, const QString& source, const QString& name,
                                 qint64* lastSent = nullptr, qint64* lastTotal = nullptr) const
    {
        return await<qint64>([&](auto d) {
            return client().startFormUpload(prepared.form, prepared.id, source, name, QStringLiteral("text/plain"),
                                            [=](qint64 sent, qint64 total) {
                                                // Each report overwrites the one before, so once
                                                // post returns the caller holds the last values. The
                                                // lambda copies the pointers, not the numbers behind
                                                // them, so those have to live until the call is
                                                // over.
                                                if (lastSent)
                                                    *lastSent = sent;
                                                if (lastTotal)
                                                    *lastTotal = total;
                                            },
                                            d);
        });
    }

    FakeForShared fake{5000000000LL};
    QTemporaryDir folder;
    // The folder new entries are added under; it is set in SetUp, once the fake is known to run.
    qint64 root = 0;
};

// Follows one file through the whole chain and compares three views of it: the client's result,
// the bytes the service stored and the log of requests.
TEST_F(ForSharedTransferTest, TheSixStepsAndTheFormPostBringTheFileWhole)
{
    struct Case {
        const char* what;
        QString name;
        QByteArray bytes;
    };
    // The names carry an ampersand, spaces and umlauts, which must survive both the XML and the
    // part header. The sizes are 5, 0 and 9437184 bytes, so an empty body and one sent in many
    // pieces are both covered.
    const QList<Case> cases{
        {"a small file", QStringLiteral("notes & ideas.txt"), QByteArray("hello")},
        {"an empty file", QStringLiteral("empty.txt"), QByteArray()},
        {"a file of many buffers", QStringLiteral("Bericht für Ämter.pdf"), testsupport::bytesOfSize(9 << 20, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The checks below read the log by index, so it must hold this case's requests alone.
        fake.clearLog();
        const auto prepared = prepare(c.name, c.bytes.size());
        ASSERT_TRUE(prepared);
        // The start value exposes a progress callback that never ran: sent and total would then
        // agree at -1, but -1 is not greater than even the empty file's size of 0.
        qint64 sent = -1;
        qint64 total = -1;
        const auto posted = post(*prepared, writeFile(QStringLiteral("source"), c.bytes), c.name, &sent, &total);
        ASSERT_TRUE(posted) << errorOf(posted).reason.toStdString();
        EXPECT_EQ(*posted, prepared->id);
        EXPECT_EQ(sent, total);
        // Progress counts the whole request body. The part header and the boundaries come on top
        // of the file, so even the empty file has a total above 0.
        EXPECT_GT(total, c.bytes.size());

        const FakeForShared::Upload upload = fake.upload(prepared->id);
        EXPECT_EQ(upload.size, c.bytes.size());
        EXPECT_EQ(upload.sha256, sha256Of(c.bytes));
        EXPECT_EQ(fake.node(prepared->id)->size, c.bytes.size());

        // The service logs a post once it has answered it: the line can come a moment later.
        waitUntil([&] { return fake.methods().size() >= 7; }, std::chrono::seconds(10));
        // Taken after the wait, so that index 6, the form, is there to read.
        const auto requests = fake.requests();
        EXPECT_EQ(fake.methods(), (QStringList{"getFreeSpace", "getMaxFileSize", "uploadStartFile",
                                               "createUploadSessionKey", "getNewFileDataCenter", "getUploadFormUrl",
                                               "form"}));
        // The log shows "***" in the password's place. The size declared here is the file's own,
        // without the form around it.
        EXPECT_EQ(requests[2].params, (QStringList{FakeForShared::kLogin, "***", "-1", c.name,
                                                   QString::number(c.bytes.size())}));
        EXPECT_EQ(requests[3].params, (QStringList{FakeForShared::kLogin, "***", "-1"}));
        // This step sends two arguments, the data center and the key, and no login or password.
        // The fake's data center is 7.
        EXPECT_EQ(requests[5].params.size(), 2);
        EXPECT_EQ(requests[5].params[0], QStringLiteral("7"));
        const FakeForShared::Request& form = requests[6];
        // Compared character by character, including the missing spaces after the colons and the
        // blank line that ends the header. The name is filled in last, so a percent sign in it
        // could not be taken for a placeholder.
        EXPECT_EQ(form.header, QStringLiteral("Content-Disposition:form-data;resumableFileId=\"%1\"; "
                                              "resumableFirstByte=\"0\";name=\"file_name\";filename=\"%2\"\r\n"
                                              "Content-type:text/plain\r\n\r\n")
                                   .arg(prepared->id)
                                   .arg(c.name));
        EXPECT_TRUE(form.parsed);
        EXPECT_EQ(form.status, 200);
    }
}

TEST_F(ForSharedTransferTest, EachPostHasItsOwnBoundaryAndANameThatCannotBreakTheHeader)
{
    // The fixed boundary of old inside the file: a post under it would end the part early.
    const QByteArray bytes = "before\r\n--0xKhTmLbOuNdArY--\r\nafter";
    const QString source = writeFile(QStringLiteral("source"), bytes);
    struct Case {
        QString name;
        QString sent;
    };
    // A quote would close the filename value early and a line break would end the header line, so
    // the client drops these characters: two, CR LF, lines, LF, .txt becomes twolines.txt. Other
    // characters, such as the snowman, are kept as they are.
    const QList<Case> cases{
        {QStringLiteral("say \"hi\".txt"), QStringLiteral("say hi.txt")},
        {QStringLiteral("two\r\nlines\n.txt"), QStringLiteral("twolines.txt")},
        {QStringLiteral("naïve ☃.txt"), QStringLiteral("naïve ☃.txt")},
    };
    QStringList boundaries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.toStdString());
        fake.clearLog();
        const auto prepared = prepare(c.name, bytes.size());
        ASSERT_TRUE(prepared);
        const auto posted = post(*prepared, source, c.name);
        ASSERT_TRUE(posted) << errorOf(posted).reason.toStdString();
        EXPECT_EQ(fake.upload(prepared->id).sha256, sha256Of(bytes));
        // The service logs a post once it has answered it: the line can come a moment later.
        const auto formLogged = [&] {
            // One copy serves both tests, so the log cannot change between the check for emptiness
            // and the look at its last entry.
            const QList<FakeForShared::Request> logged = fake.requests();
            return !logged.isEmpty() && logged.last().method == QLatin1String("form");
        };
        // Fatal, because last() on an empty list is not allowed.
        ASSERT_TRUE(waitUntil(formLogged, std::chrono::seconds(10)));
        // Copied by value: the list is a temporary, and a reference into it would dangle after
        // this statement.
        const FakeForShared::Request form = fake.requests().last();
        EXPECT_EQ(form.filename, c.sent);
        EXPECT_TRUE(form.parsed);
        boundaries << form.boundary;
    }
    // Three posts must leave three boundaries once duplicates are gone; a constant boundary would
    // leave one.
    boundaries.removeDuplicates();
    EXPECT_EQ(boundaries.size(), cases.size());
}

TEST_F(ForSharedTransferTest, TheFormsValueNamesTheFileWhenItIsANumber)
{
    const QString source = writeFile(QStringLiteral("source"), "abc");
    // With 987 in the reply the post answers 987, whatever id was started. The text abc is no
    // number and 0 is no usable id, so in both cases the result falls back to the started id.
    for (const auto& [value, expectStarted] : QList<std::pair<QString, bool>>{
             {QStringLiteral("987"), false}, {QStringLiteral("abc"), true}, {QStringLiteral("0"), true}}) {
        SCOPED_TRACE(value.toStdString());
        const auto prepared = prepare(QStringLiteral("a.txt"), 3);
        ASSERT_TRUE(prepared);
        fake.formReply(QStringLiteral("value"), value);
        const auto posted = post(*prepared, source, QStringLiteral("a.txt"));
        ASSERT_TRUE(posted);
        EXPECT_EQ(*posted, expectStarted ? prepared->id : 987);
    }
}

TEST_F(ForSharedTransferTest, ARoomAnswerIsComparedAs64BitAndANegativeOneNeverStops)
{
    struct Case {
        qint64 answer;
        qint64 size;
        bool room;
    };
    // Equal is enough room: 101 fits into 101 but not into 100. In the last case a cut to 32 bits
    // would compare 100 with 200 and wrongly refuse.
    const QList<Case> cases{
        {100, 101, false},
        {101, 101, true},
        {-1, 5000000000LL, true},
        {5000000000LL, 4800000000LL, true},  // beyond 32 bits on both sides
        {4800000000LL, 5000000000LL, false},
        {4294967396LL, 200, true}, // 100 once cut to 32 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(ForSharedClient::hasRoomFor(c.answer, c.size), c.room) << c.answer << " for " << c.size;

    // The answers arrive as the service wrote them, not cut to 32 bits.
    fake.fault("getFreeSpace", "refuse", "5000000000");
    // Cut to 32 bits, this answer would read 705032704.
    EXPECT_EQ(await<qint64>([&](auto d) { return client().startGetFreeSpace(d); }), 5000000000LL);
    fake.fault("getMaxFileSize", "refuse", "-1");
    // A negative answer is passed on as a value, not as an error; hasRoomFor is what decides that
    // it sets no limit.
    EXPECT_EQ(await<qint64>([&](auto d) { return client().startGetMaxFileSize(d); }), -1);
}

// Makes each call on its own, with made-up arguments and without the steps that would come before
// it, so that a refusal can be blamed on that one answer.
TEST_F(ForSharedTransferTest, EachStepsRefusalIsRefusedWithTheServicesAnswer)
{
    struct Case {
        const char* method;
        QString value;
        // Takes the client as an argument and returns just the error, so calls with different
        // result types fit into one table.
        std::function<ForSharedError(const ForSharedClient&)> call;
    };
    const auto startFile = [](const ForSharedClient& c) {
        return errorOf(await<qint64>([&](auto d) { return c.startUploadStartFile("a.txt", 3, d); }));
    };
    const auto key = [](const ForSharedClient& c) {
        return errorOf(await<QString>([&](auto d) { return c.startCreateUploadSessionKey(d); }));
    };
    const auto center = [](const ForSharedClient& c) {
        return errorOf(await<qint64>([&](auto d) { return c.startGetNewFileDataCenter(d); }));
    };
    const auto form = [](const ForSharedClient& c) {
        return errorOf(await<QUrl>([&](auto d) { return c.startGetUploadFormUrl(7, "key", d); }));
    };
    const auto direct = [](const ForSharedClient& c) {
        return errorOf(await<QUrl>([&](auto d) { return c.startGetDirectLink("http://x/l", d); }));
    };
    const auto preview = [](const ForSharedClient& c) {
        return errorOf(await<QUrl>([&](auto d) { return c.startGetPreviewLink(5, d); }));
    };
    // Ids and data centers of 0 or less, empty keys and addresses that are not absolute http ones
    // are refused. "httpd" and "http-form-here" start with the right letters but have no scheme,
    // so looking at the prefix alone would let them through.
    const QList<Case> cases{
        {"uploadStartFile", "0", startFile},
        {"uploadStartFile", "-4", startFile},
        {"createUploadSessionKey", "", key},
        {"getNewFileDataCenter", "0", center},
        {"getUploadFormUrl", "", form},
        {"getUploadFormUrl", "ftp://127.0.0.1/upload", form},
        {"getUploadFormUrl", "/upload", form},
        {"getUploadFormUrl", "httpd", form},
        {"getUploadFormUrl", "http-form-here", form},
        {"getDirectLink", "", direct},
        {"getDirectLink", "file:///etc/passwd", direct},
        {"getPreviewLink", "", preview},
        {"getPreviewLink", "javascript:alert(1)", preview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " '" + c.value.toStdString() + "'");
        fake.fault(c.method, "refuse", c.value);
        const ForSharedError error = c.call(client());
        EXPECT_EQ(error.kind, ForSharedError::Refused);
        // The error carries the service's answer unchanged, even when that is the empty text.
        EXPECT_EQ(error.refusal, c.value);
    }
    // Unreadable answers are not refusals.
    fake.fault("getUploadFormUrl", "soap_fault");
    EXPECT_EQ(form(client()).kind, ForSharedError::BadReply);
    fake.fault("getDirectLink", "not_xml");
    EXPECT_EQ(direct(client()).kind, ForSharedError::BadReply);
}

TEST_F(ForSharedTransferTest, AFailedPostRemovesTheFileTheServiceStarted)
{
    const QString source = writeFile(QStringLiteral("source"), testsupport::bytesOfSize(2 << 20, 9));
    // The kind tells the causes apart: a reply that came but is no success is BadReply, while a
    // lost connection and an unreadable source both count as Network.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString path;
        ForSharedError::Kind kind;
    };
    const QList<Case> cases{
        {"an error page", [&] { fake.formReply(QStringLiteral("500")); }, source, ForSharedError::BadReply},
        {"a dropped connection", [&] { fake.formReply(QStringLiteral("drop")); }, source, ForSharedError::Network},
        {"a source that is gone", [] {}, folder.filePath(QStringLiteral("gone")), ForSharedError::Network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto prepared = prepare(QStringLiteral("big.bin"), 2 << 20);
        ASSERT_TRUE(prepared);
        // Without this the later check that the entry is gone would also pass if it had never been
        // there.
        ASSERT_TRUE(fake.node(prepared->id));
        // Drops the six steps, so that what is read below belongs to the post.
        fake.clearLog();
        c.arrange();
        const auto posted = post(*prepared, c.path, QStringLiteral("big.bin"));
        EXPECT_EQ(errorOf(posted).kind, c.kind) << errorOf(posted).reason.toStdString();
        // Checked without any wait, so the client has to finish the removal before it reports the
        // failure.
        EXPECT_FALSE(fake.node(prepared->id));
        const auto requests = fake.requests();
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests.last().method, QStringLiteral("deleteFile"));
        EXPECT_EQ(requests.last().params, (QStringList{FakeForShared::kLogin, "***", QString::number(prepared->id)}));
    }
}

TEST_F(ForSharedTransferTest, ACancelledPostStopsAndSaysNothing)
{
    // 64 MiB, so that the upload is still under way when the first progress report arrives.
    const QString source = writeFile(QStringLiteral("source"), testsupport::bytesOfSize(64 << 20, 1));
    const auto prepared = prepare(QStringLiteral("big.bin"), 64 << 20);
    ASSERT_TRUE(prepared);
    bool answered = false;
    qint64 sent = 0;
    // The callbacks write to answered and sent by reference. The call is declared after them and
    // is therefore destroyed first, even if the test ends early.
    auto call = client().startFormUpload(prepared->form, prepared->id, source, QStringLiteral("big.bin"), {},
                                         [&](qint64 s, qint64) { sent = s; },
                                         [&](ForSharedResult<qint64>) { answered = true; });
    waitUntil([&] { return sent > 0; });
    // Letting go of the call is what cancels it. The events processed next would deliver an answer
    // that was already queued, which would set answered.
    call.reset();
    testsupport::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(fake.upload(prepared->id).size, -1);
    // The service sees the body end short of its length once it has read that far: what the cut
    // is meant to do, not a fault of the request the checks at the end look for.
    waitUntil(
        [&] {
            for (const FakeForShared::Request& r : fake.requests())
                if (!r.problem.isEmpty())
                    return true;
            return false;
        },
        std::chrono::seconds(10));
    // Has to come after the wait: a problem logged later than this would still make TearDown fail.
    fake.clearLog();
}

TEST_F(ForSharedTransferTest, LinksLeadToTheFileAndItsPreview)
{
    const QByteArray content = testsupport::bytesOfSize(3 << 20, 5);
    // The PNG signature followed by plain text. The client hands image bytes back undecoded, so
    // this is enough.
    const QByteArray picture = "\x89PNG\r\n\x1a\n not really a picture";
    const qint64 id = fake.addFile(root, {.name = QStringLiteral("Report Final é.pdf"), .size = content.size()});
    fake.setContent(id, writeFile(QStringLiteral("content"), content), writeFile(QStringLiteral("preview"), picture));
    // The space and the accent stay unescaped, and the check of the logged parameters below
    // expects the link to arrive just so.
    const QString link = fake.node(id) ? QStringLiteral("http://127.0.0.1/file/%1/Report Final é.pdf").arg(id) : QString();

    const auto direct = await<QUrl>([&](auto d) { return client().startGetDirectLink(link, d); });
    ASSERT_TRUE(direct) << errorOf(direct).reason.toStdString();
    EXPECT_EQ(fake.requests().last().params, (QStringList{FakeForShared::kLogin, "***", link}));
    const QString target = folder.filePath(QStringLiteral("work"));
    qint64 received = 0;
    qint64 announced = 0;
    const auto downloaded = await<void>([&](auto d) {
        return client().startDownload(*direct, target,
                                      [&](qint64 r, qint64 a) {
                                          received = r;
                                          announced = a;
                                      },
                                      d);
    });
    ASSERT_TRUE(downloaded) << errorOf(downloaded).reason.toStdString();
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), content);
    // Both counters end at 3145728: the bytes received and the length the service announced.
    EXPECT_EQ(received, content.size());
    EXPECT_EQ(announced, content.size());

    const auto preview = await<QUrl>([&](auto d) { return client().startGetPreviewLink(id, d); });
    ASSERT_TRUE(preview);
    // The preview is asked for by id, whereas the direct link above was asked for by the file's
    // link.
    EXPECT_EQ(fake.requests().last().params, (QStringList{FakeForShared::kLogin, "***", QString::number(id)}));
    EXPECT_EQ(await<QByteArray>([&](auto d) { return client().startFetchImage(*preview, d); }), picture);
}

TEST_F(ForSharedTransferTest, OnlyAWhole2xxBodyIsKept)
{
    const QByteArray content = testsupport::bytesOfSize(1 << 20, 7);
    const qint64 id = fake.addFile(root, {.name = QStringLiteral("a.bin"), .size = content.size()});
    const QString source = writeFile(QStringLiteral("content"), content);
    fake.setContent(id, source, source);
    const auto direct = await<QUrl>(
        [&](auto d) { return client().startGetDirectLink(QStringLiteral("http://127.0.0.1/file/%1/a.bin").arg(id), d); });
    ASSERT_TRUE(direct);
    ForSharedClient quick = client();
    // Keeps the stalled case short: that transfer ends by the timeout and not by anything the
    // service does.
    quick.setTimeout(std::chrono::milliseconds(500));
    struct Case {
        const char* serve;
        ForSharedError::Kind kind;
    };
    for (const Case& c : QList<Case>{{"error", ForSharedError::BadReply},
                                     {"cut", ForSharedError::Network},
                                     {"stall", ForSharedError::TimedOut}}) {
        SCOPED_TRACE(c.serve);
        // A name of its own for each case, so a file left by one could not be mistaken for
        // another's.
        const QString target = folder.filePath(QStringLiteral("work-%1").arg(c.serve));
        fake.serveNext(c.serve);
        EXPECT_EQ(errorOf(await<void>([&](auto d) { return quick.startDownload(*direct, target, {}, d); })).kind, c.kind);
        EXPECT_FALSE(QFile::exists(target));
        // Set again because it holds for one transfer, and the download above has used it up.
        fake.serveNext(c.serve);
        EXPECT_EQ(errorOf(await<QByteArray>([&](auto d) { return quick.startFetchImage(*direct, d); })).kind, c.kind);
    }
    // A cancelled download leaves no work file either.
    const QString target = folder.filePath(QStringLiteral("cancelled"));
    fake.serveNext(QStringLiteral("stall"));
    auto call = client().startDownload(*direct, target, {}, [](ForSharedResult<void>) {});
    // Cancelling before the file exists would prove nothing, as there would be no file to remove.
    waitUntil([&] { return QFile::exists(target); });
    // The removal happens within reset itself: the check follows with no events processed in
    // between.
    call.reset();
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
