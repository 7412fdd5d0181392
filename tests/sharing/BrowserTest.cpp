// A real browser, headless chromium, uses the library page as a person would: it opens it,
// uploads a file with the form and deletes a document with its row's button.
#include "SharingFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sharingtest;

namespace {

class BrowserTest : public SharingTest {};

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

    const auto run = httptest::run("/usr/bin/python3", {QStringLiteral(TD_SHARING_TEST_DIR "/browser_form.py"), url("/"),
                                                        source, "1000.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();

    EXPECT_EQ(report["opened"]["title"].toString(), "My Attachments") << "the hostile name ran as markup";
    EXPECT_EQ(linksOf(report["opened"].toObject()), (QStringList{"1000.txt", "900.txt"}));

    Attachment* uploaded = nullptr;
    for (Attachment* doc : documentsInStore())
        if (doc->name() == "Holiday Notes")
            uploaded = doc;
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->ext(), "txt");
    EXPECT_EQ(httptest::run("cmp", {source, MyStringsExp::getFilePathForAttachment(*uploaded)}).exitCode, 0);
    const QString newLink = QString::number(uploaded->created()->toSecsSinceEpoch()) + ".txt";
    EXPECT_EQ(linksOf(report["uploaded"].toObject()), (QStringList{newLink, "1000.txt", "900.txt"}));

    EXPECT_EQ(linksOf(report["deleted"].toObject()), (QStringList{newLink, "900.txt"}));
    EXPECT_FALSE(QFile::exists(documents + "/1000.txt"));
    EXPECT_EQ(documentsInStore().size(), 2);
    EXPECT_EQ(reloads, 2);
}

} // namespace
