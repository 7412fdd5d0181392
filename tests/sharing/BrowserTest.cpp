// A real browser, headless chromium, uses the library page as a person would: it opens it,
// uploads a file with the form and deletes a document with its row's button. Pages of another
// site, and documents the share holds, get it to do neither.
#include "SharingFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

using namespace sharingtest;

namespace {

// Drives a headless chromium through a Python helper script against the running share, then checks
// the store, the documents folder and the reload count, so that no result rests on the browser's
// report alone. One test works the page's own upload and delete forms and receives a report with a
// state for each stage. The other two open a single address through the fixture's visit helper and
// read the final title or error. A second web server on its own port supplies the foreign page,
// and it must stay alive for as long as the browser is using it.
class BrowserTest : public SharingTest {
protected:
    // What chromium made of the address: "error" (a download gives one), "title", "location".
    QJsonObject visit(const QString& address)
    {
        // The script has to print a single JSON object and nothing else: other output parses to an
        // empty object, whose fields then read as empty strings. The exit code is checked with
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        const auto run = httptest::run("/usr/bin/python3",
                                       {QStringLiteral(TD_SHARING_TEST_DIR "/browser_form.py"), "visit", address});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        return QJsonDocument::fromJson(run.out).object();
    }
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A failed ASSERT leaves this helper but not the calling test, which carries on without
        // the file. On success the bytes are flushed when the QFile goes out of scope.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// Another site on another port of the machine: python's web server over a folder of the test.
class OtherSite {
public:
    explicit OtherSite(const QString& folder)
    {
        // Port 0 lets the system pick a free port, so the number has to be read from the line the
        // server prints. Without -u Python would buffer that line, since its output is a pipe
        // here.
        m_process.start("python3", {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", folder});
        static const QRegularExpression serving(QStringLiteral("port (\\d+)"));
        QByteArray said;
        // The line may arrive in pieces, so the output is gathered until the port can be matched.
        // The check on the process state ends the wait early if python fails to start or exits,
        // and the port then stays empty.
        testsupport::waitUntil([&] {
            said += m_process.readAllStandardOutput();
            return serving.match(QString::fromLatin1(said)).hasMatch() || m_process.state() == QProcess::NotRunning;
        });
        m_port = serving.match(QString::fromLatin1(said)).captured(1);
    }
    ~OtherSite()
    {
        // The server would run on by itself, so it is killed, and the wait keeps the QProcess from
        // being destroyed while its child is still running.
        m_process.kill();
        m_process.waitForFinished();
    }
    // A different port is enough for the browser to treat the two sites as different origins.
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port, path); }

private:
    QProcess m_process;
    QString m_port;
};

// Forms that submit themselves and posts by fetch, to the share from another site: text/plain
// deletes by key and by bare second, with no token and a guessed one, and multipart uploads.
const char* const attackPage = R"html(<html><body>
<iframe name="f1"></iframe><iframe name="f2"></iframe><iframe name="f3"></iframe>
<form id="delete" method="POST" action="SHARE/" enctype="text/plain" target="f1"><input name="delp" value="1000.txt"></form>
<form id="guess" method="POST" action="SHARE/?form=00000000000000000000000000000000" enctype="text/plain" target="f2">
<input name="delp" value="1000.txt"></form>
<form id="plant" method="POST" action="SHARE/" enctype="multipart/form-data" target="f3"><input type="file" name="file" id="file"></form>
<script>
async function attack() {
    const loaded = [...document.querySelectorAll("iframe")].map(f => new Promise(r => f.onload = r));
    const files = new DataTransfer();
    files.items.add(new File(["<script>alert(1)</scr" + "ipt>"], "planted.html", {type: "text/html"}));
    document.getElementById("file").files = files.files;
    for (const id of ["delete", "guess", "plant"])
        document.getElementById(id).submit();
    const post = (body, type) => fetch("SHARE/", {method: "POST", mode: "no-cors", body: body,
                                                  headers: type ? {"Content-Type": type} : {}}).catch(() => null);
    const posts = [post("delp=1000.txt\r\n", "text/plain")];
    for (let second = 995; second <= 1005; ++second)
        posts.push(post("delp=" + second + "\r\n", "text/plain"));
    const form = new FormData();
    form.append("file", new Blob(["fetched"]), "fetched.txt");
    posts.push(post(form));
    await Promise.all(posts);
    await Promise.all(loaded);
    document.title = "done";
}
attack();
</script></body></html>
)html";

// A stage that is absent from the report yields an empty list, so comparing it with the expected
// links fails instead of crashing.
QStringList linksOf(const QJsonObject& state)
{
    QStringList links;
    for (const auto& v : state["links"].toArray())
        links << v.toString();
    return links;
}

TEST_F(BrowserTest, ChromiumUploadsWithTheFormAndDeletesWithARowButton)
{
    // A name made to run in the visitor's browser, were it written as markup.
    addDocument("<img src=x onerror=\"document.title='pwned'\">", "txt", 1000, "victim");
    addDocument("kept", "txt", 900, "kept");
    const QString source = QDir(testsupport::currentHome()).filePath("Holiday Notes.TXT");
    const QByteArray bytes = patterned(200000);
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // The script's form mode takes the page's address, the file to upload and the value of the row
    // to delete. Its report holds the states "opened", "uploaded" and "deleted", which are checked
    // below in that order.
    const auto run = httptest::run("/usr/bin/python3", {QStringLiteral(TD_SHARING_TEST_DIR "/browser_form.py"), "form",
                                                        url("/"), source, "1000.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();

    EXPECT_EQ(report["opened"]["title"].toString(), "My Attachments") << "the hostile name ran as markup";
    EXPECT_EQ(linksOf(report["opened"].toObject()), (QStringList{"1000.txt", "900.txt"}));

    // The upload is found by its name because its key comes from a creation time the test cannot
    // know beforehand.
    Attachment* uploaded = nullptr;
    for (Attachment* doc : documentsInStore())
        if (doc->name() == "Holiday Notes")
            uploaded = doc;
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->ext(), "txt");
    EXPECT_EQ(httptest::run("cmp", {source, MyStringsExp::getFilePathForAttachment(*uploaded)}).exitCode, 0);
    // The key is the creation time in whole seconds. The present is far later than second 1000, so
    // the new document is expected in the first row.
    const QString newLink = QString::number(uploaded->created()->toSecsSinceEpoch()) + ".txt";
    EXPECT_EQ(linksOf(report["uploaded"].toObject()), (QStringList{newLink, "1000.txt", "900.txt"}));

    EXPECT_EQ(linksOf(report["deleted"].toObject()), (QStringList{newLink, "900.txt"}));
    EXPECT_FALSE(QFile::exists(documents + "/1000.txt"));
    // Two documents at the start, one uploaded and one deleted leave two, so the links and the
    // missing file above are what tell this apart from nothing having happened.
    EXPECT_EQ(documentsInStore().size(), 2);
    EXPECT_EQ(reloads, 2);
}

TEST_F(BrowserTest, APageOfAnotherSiteCanNeitherDeleteNorAddDocuments)
{
    addDocument("victim", "txt", 1000, "v");
    // Seconds 1000 and 1001 both lie in the range 995 to 1005 that the foreign page tries, so a
    // delete by bare second would hit either document.
    addDocument("other", "pdf", 1001, "o");
    const QString folder = QDir(testsupport::currentHome()).filePath("othersite");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The port is known only at run time, so the address is put in just before the page is
    // written. The page itself supplies the slash after SHARE.
    write(folder + "/attack.html", QByteArray(attackPage).replace("SHARE", url("").toLatin1()));
    const OtherSite site(folder);

    const QJsonObject report = visit(site.url("/attack.html"));
    // The title changes only after the posts have settled and the three frames have loaded.
    // Without this check, an untouched store could merely mean that the page never ran.
    EXPECT_EQ(report["title"].toString(), "done") << "the attack ran to its end";
    EXPECT_EQ(documentsInStore().size(), 2);
    EXPECT_EQ(filesIn(documents), (QStringList{"1000.txt", "1001.pdf"}));
    EXPECT_TRUE(filesIn(foundation::temporaryDirectory()).isEmpty());
    EXPECT_EQ(reloads, 0);
}

TEST_F(BrowserTest, AnUploadedPageOpenedFromTheShareRunsNoScript)
{
    addDocument("victim", "txt", 1000, "v");
    // Were it run in the share's own address, it could read the form token and delete.
    const QByteArray hostile = R"html(<html><head><title>page</title></head><body><script>
document.title = "pwned";
fetch("/").then(r => r.text()).then(page => {
    const action = page.match(/action="([^"]*)"/)[1].replace(/&amp;/g, "&");
    return fetch(action, {method: "POST", body: "delp=1000.txt\r\n", headers: {"Content-Type": "text/plain"}});
}).finally(() => document.title = "done");
</script></body></html>
)html";
    const QString source = QDir(testsupport::currentHome()).filePath("hostile.html");
    write(source, hostile);
    ASSERT_EQ(curlStatus({"-F", "file=@" + source, postUrl()}), "200");
    ASSERT_EQ(documentsInStore().size(), 2);
    QString key;
    for (Attachment* doc : documentsInStore())
        if (doc->ext() == "html")
            key = QString::number(doc->created()->toSecsSinceEpoch());

    const QJsonObject report = visit(url("/" + key + ".html"));
    // Either title would show that the script ran: "pwned" is set at once and "done" when the
    // fetch chain ends, whether it succeeded or not.
    EXPECT_NE(report["title"].toString(), "done");
    EXPECT_NE(report["title"].toString(), "pwned");
    EXPECT_EQ(report["error"].toString(), "net::ERR_ABORTED") << "a download, not a page";
    EXPECT_EQ(documentsInStore().size(), 2);
    EXPECT_TRUE(QFile::exists(documents + "/1000.txt"));
}

} // namespace
