/*
 * Rewrites a page's image tags so that they load local files at a bounded size. fixHTMLString
 * walks the page from tag to tag, sourceOf pulls the source out of each one, and fixedTag builds a
 * fresh tag with a file URL and explicit width and height. Text between the tags is copied
 * unchanged, other attributes of a tag are not carried over, and an empty answer from fixedTag
 * removes the tag.
 */
#include "preview/HTMLFixer.h"

#include "preview/HtmlText.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>

namespace preview::HTMLFixer {
namespace {

constexpr int kLargestWidth = 250;

QString sourceOf(const QString& tag)
{
    static const QRegularExpression src(QStringLiteral(R"re(\bsrc\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = src.match(tag);
    // The groups are the double-quoted, single-quoted and bare forms, and one match fills just one
    // of them. An empty quoted value still counts as captured.
    for (int group = 1; group <= 3; ++group)
        if (m.hasCaptured(group))
            return m.captured(group);
    return {};
}

// Only the file name is taken from the tag, so a page cannot point outside the folder.
QString fixedTag(const QString& tag, const QDir& folder)
{
    const QString name = QFileInfo(sourceOf(tag)).fileName();
    if (name.isEmpty() || name == u".." || name == u".")
        return {};
    const QString path = folder.filePath(name);
    QSize size = QImageReader(path).size();
    if (!QFileInfo(path).isFile() || !size.isValid() || size.isEmpty())
        return {};
    // An image of 1000 by 600 becomes 250 by 150. The lower bound keeps a very flat one, such as
    // 2000 by 2, from rounding to height 0.
    if (size.width() > kLargestWidth)
        size = QSize(kLargestWidth, qMax(1, qRound(double(size.height()) * kLargestWidth / size.width())));
    QByteArray out = "<img src=\"";
    html::appendEscaped(out, QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), html::Escape::Attribute);
    out += "\" width=" + QByteArray::number(size.width()) + " height=" + QByteArray::number(size.height()) + '>';
    return QString::fromUtf8(out);
}

} // namespace

void fixHTMLString(QString& html, const QString& filePath)
{
    static const QRegularExpression imageTag(QStringLiteral(R"(<img\b[^>]*>)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QDir folder = QFileInfo(filePath).absoluteDir();
    QString out;
    out.reserve(html.size());
    qsizetype done = 0;
    for (auto it = imageTag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).sliced(done, m.capturedStart() - done);
        out += fixedTag(m.captured(), folder);
        // The next stretch of plain text starts after this tag; what follows the last tag is
        // appended below the loop.
        done = m.capturedEnd();
    }
    out += QStringView(html).sliced(done);
    const qsizetype bodyEnd = out.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (bodyEnd >= 0)
        out.insert(bodyEnd, QLatin1String("<p>&nbsp;</p><p>&nbsp;</p>"));
    html = std::move(out);
}

} // namespace preview::HTMLFixer
