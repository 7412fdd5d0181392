// The photo library's pages on a real server in mode 2, fetched and posted with curl over a
// pictures folder of ImageMagick photos.
#include "FormAction.h"
#include "ShareFixture.h"
#include "platform/media/MediaFixtures.h"

#include <QImage>
#include <QRegularExpression>

using namespace httptest;
using sharetest::utc;

namespace {

// Builds one known album, opens it by a post and checks the HTML, status codes and bytes that come
// back. SetUp gives its four files different dates, so that newest first their indices are fixed:
// 0 newest.jpg, 1 clip.mov, 2 old.jpg, 3 empty.jpg. A chgg post opens the album on the server, and
// later shwa posts, thumbnails and item addresses count within it, so openAlbum() has to come
// before them. Each post() first loads "/" for the form token, which leaves the album open.
class PhotoPagesTest : public sharetest::ShareFixture {
protected:
    void SetUp() override
    {
        // The base comes first: it creates the pictures folder, sets `pictures` and makes the
        // delegate used below.
        ShareFixture::SetUp();
        delegate->setISharedAllFiles(2);
        album = pictures + "/Trip & <Friends>";
        QDir().mkpath(album);
        photo("old.jpg", "xc:red", utc(2011, 1, 1, 10, 0, 0));
        photo("newest.jpg", "gradient:blue-white", utc(2013, 1, 1, 10, 0, 0));
        touch("clip.mov", "not really a movie", utc(2012, 1, 1, 10, 0, 0));
        touch("empty.jpg", "", utc(2010, 1, 1, 10, 0, 0));
        // Lies beside the album, in the pictures folder itself, and so makes a second group
        // without adding to the album's four items.
        photo("../saved.png", "xc:green", utc(2010, 1, 1, 10, 0, 0));
        delegate->assetGroups(); // starts the enumeration
        // The groups arrive some time after the first call, so the identifier is read only once
        // both are there.
        ASSERT_TRUE(mediatest::waitFor([&] { return delegate->assetGroups().size() == 2; }));
        for (const media::AssetsGroup& g : delegate->assetGroups())
            if (g.name() == "Trip & <Friends>")
                albumID = g.persistentID();
        ASSERT_FALSE(albumID.isEmpty());
    }
    void photo(const QString& name, const QString& pattern, const QDateTime& date)
    {
        ASSERT_TRUE(mediatest::run("convert", {"-size", "120x80", pattern, album + "/" + name}));
        // Nothing is written here: the photo keeps its bytes and only gets its date.
        touch(name, {}, date, false);
    }
    void touch(const QString& name, const QByteArray& bytes, const QDateTime& date, bool write = true)
    {
        QFile file(album + "/" + name);
        // Append keeps what convert wrote, where WriteOnly would empty the file.
        ASSERT_TRUE(file.open(write ? QIODevice::WriteOnly : QIODevice::Append));
        file.write(bytes);
        // Bytes left in the buffer would be written at close and change the date again, so they go
        // out before it is set.
        file.flush();
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    }
    QByteArray get(const QString& path) { return curl({"--path-as-is", url(path)}).out; }
    int status(const QStringList& args)
    {
        // The body is thrown away and the code alone is printed; toInt() gives 0 if that is not a
        // number.
        return curl(QStringList{"-o", "/dev/null", "-w", "%{http_code}"} + args).out.toInt();
    }
    // A form post as the pages' text/plain forms send it.
    QByteArray post(const QByteArray& body)
    {
        // The header replaces curl's default type for posted data,
        // application/x-www-form-urlencoded.
        return curl({"-H", "Content-Type: text/plain", "--data-binary", QString::fromLatin1(body), postUrl()}).out;
    }
    // The address the pages' forms post to, with the form token in it.
    QString postUrl() { return url(sharetest::formActionOf(get("/"))); }
    QByteArray openAlbum() { return post("chgg=" + albumID.toLatin1() + "\r\n"); }

    // Full path of the album folder; photo() and touch() build on it, so it is set before either
    // is called.
    QString album;
    QString albumID;
};

TEST_F(PhotoPagesTest, TheAlbumListShowsEveryAlbumWithItsPosterNameAndCountEscaped)
{
    const QString page = QString::fromUtf8(get("/"));
    EXPECT_TRUE(page.contains("<title>My Attachments</title>"));
    EXPECT_TRUE(page.contains("Shared Photo Library:</h2>"));
    EXPECT_TRUE(page.contains("Location Services for Tessadrive should be tunred ON."));
    EXPECT_TRUE(page.contains(QString(R"(<input type="hidden" id="chgg" name="chgg" value="%1" />)").arg(albumID)));
    // The count takes in the empty file and leaves out saved.png. The raw string needs the
    // delimiter x because the text itself holds a bracket followed by a quote.
    EXPECT_TRUE(page.contains(R"x(<input type="submit" value="Trip &amp; &lt;Friends&gt; (4)" />)x")) << qPrintable(page);
    EXPECT_FALSE(page.contains("<Friends>"));
    const auto posters = QRegularExpression(R"x(<td><img  src="data:image/jpeg;base64,([A-Za-z0-9+/=]+)" alt="Group"></td>)x")
                             .globalMatch(page);
    int count = 0;
    for (auto it = posters; it.hasNext(); ++count)
        EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(it.next().captured(1).toLatin1()), "JPEG").isNull());
    // One poster for each group. Without the count, a page with no posters would pass the loop
    // above.
    EXPECT_EQ(count, 2);
}

TEST_F(PhotoPagesTest, BeforeAnAlbumIsOpenedThumbnailsAnswerTheListAndItemsNothing)
{
    EXPECT_TRUE(get("/thumbnail/0.jpg").contains("Shared Photo Library"));
    EXPECT_EQ(status({url("/0.JPG")}), 404);
    // The address carries a valid token, so the 404 is about the item: no album is open for index
    // 0 to count in.
    EXPECT_EQ(status({"--data-binary", "shwa=0", postUrl()}), 404);
}

// Naming "-" in toPercentEncoding sends hyphens as %2D too, which it would otherwise leave as they
// are.
TEST_F(PhotoPagesTest, AnAlbumListsItsItemsNewestFirstWithTheirIndices)
{
    // The identifier comes back percent-escaped, with the form's line break.
    const QString page = QString::fromUtf8(post("chgg=" + QUrl::toPercentEncoding(albumID, {}, "-") + "\r\n"));
    ASSERT_TRUE(page.contains("Type:</td>")) << qPrintable(page);
    QStringList kinds;
    for (auto it = QRegularExpression(R"(<td><div>(\w+/\w+)</div></td>)").globalMatch(page); it.hasNext();)
        kinds << it.next().captured(1);
    // By date: newest.jpg of 2013, clip.mov of 2012, old.jpg of 2011 and empty.jpg of 2010.
    EXPECT_EQ(kinds, (QStringList{"Photo/JPG", "Video/MOV", "Photo/JPG", "Photo/JPG"}));
    for (int i : {0, 1, 2}) {
        EXPECT_TRUE(page.contains(QString(R"(<input type="hidden" id="shwa" name="shwa" value="%1" />)").arg(i)));
        EXPECT_TRUE(page.contains(QString(R"(<input type="image" src="/thumbnail/%1.jpg" border="0" />)").arg(i)));
    }
    EXPECT_TRUE(page.contains(R"(<tr><td><img src="/thumbnail/3.jpg"></td>)")) << "an empty item has no form";
    EXPECT_FALSE(page.contains(R"(value="3")"));

    // An identifier that no album has is answered with 404, not with the album list.
    EXPECT_EQ(status({"--data-binary", "chgg=00000000-0000-0000-0000-000000000000", postUrl()}), 404);
}

TEST_F(PhotoPagesTest, ItemPagesStepRoundTheAlbumAndShowTheOriginal)
{
    openAlbum();
    struct Case {
        int n;
        int previous, next;
        const char* position;
    };
    // The ends join up: with four items, the one before 0 is 3 and the one after 3 is 0. Positions
    // count from 1, so index 3 shows as 4/4.
    for (const Case& c : {Case{0, 3, 1, "1/4"}, Case{1, 0, 2, "2/4"}, Case{3, 2, 0, "4/4"}}) {
        SCOPED_TRACE(c.n);
        const QString page = QString::fromUtf8(post("shwa=" + QByteArray::number(c.n) + "\r\n"));
        const auto values = QRegularExpression(R"x(name="shwa" value="(\d+)")x").globalMatch(page);
        QList<int> shown;
        for (auto it = values; it.hasNext();)
            shown << it.next().captured(1).toInt();
        // The page names the previous item before the next one, and no other item in a form.
        EXPECT_EQ(shown, (QList<int>{c.previous, c.next}));
        EXPECT_TRUE(page.contains(QString(R"(<h3 style="margin:0 50px">%1</h3>)").arg(c.position)));
    }
    const QString first = QString::fromUtf8(post("shwa=0"));
    EXPECT_TRUE(first.contains(R"(<img border="0" alt="Image" src="/0.JPG" height="100%">)")) << qPrintable(first);
    QFile original(album + "/newest.jpg");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The item address gives the file byte for byte, not a picture encoded anew.
    EXPECT_EQ(get("/0.JPG"), original.readAll());

    const QString video = QString::fromUtf8(post("shwa=1"));
    EXPECT_TRUE(video.contains(R"(<object classid="clsid:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B")"));
    EXPECT_TRUE(video.contains(R"(<param name="src" value="/1.MOV">)"));
    EXPECT_TRUE(video.contains(R"(<embed src="/1.MOV" height="320" width="480" autoplay="true" type="video/quicktime")"));

    // Index 4 is the first past the end. Only the arrows wrap round; a number asked for directly
    // does not.
    EXPECT_EQ(status({"--data-binary", "shwa=4", postUrl()}), 404);
    EXPECT_EQ(status({url("/4.JPG")}), 404);
}

TEST_F(PhotoPagesTest, ThumbnailsAndNavigationImagesAreServed)
{
    openAlbum();
    const QImage thumbnail = QImage::fromData(get("/thumbnail/0.jpg"), "JPEG");
    // The photo is 120x80, yet its thumbnail is a square.
    EXPECT_EQ(thumbnail.size(), QSize(media::Asset::kThumbnailSide, media::Asset::kThumbnailSide));
    // No index, one that is not a number and one past the end: each gets the album list rather
    // than an error.
    for (const char* target : {"/thumbnail/", "/thumbnail/x.jpg", "/thumbnail/9.jpg"}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(get(target).contains("Shared Photo Library"));
    }
    // The last image is found by its name whatever folders stand before it.
    for (const char* target : {"/302go5h.gif", "/302rn5v.gif", "/any/where/lzkux.gif"}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(get(target).startsWith("GIF8"));
    }
}

} // namespace
