/*
 * Turns a saved web page or a document package into an HTML or PDF file in the caches directory
 * and answers its path and MIME type. renderForPreview() picks the renderer by extension; both
 * renderers get their target from cacheFileFor() and write it through writeWhole(). An existing
 * target is not reused: each successful call writes it anew, so a changed source shows its present
 * content. Failures come back as a RenderError with a text for the user.
 */
#include "readers/DocumentRendering.h"
#include "formats/WebArchive.h"
#include "formats/ZipArchive.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

using foundation::localizedString;

namespace {

// A saved page larger than this is not one the previewer could show anyway, and a damaged
// file claiming more must not make us read it all.
constexpr qint64 kMaxWebArchiveSize = 512LL * 1024 * 1024;

// The English text doubles as the lookup key, so rewording a message here also needs its
// translations changed.
RenderError failure(const char* english)
{
    return RenderError{localizedString(english)};
}

// Named after the source's full path, so two documents never share a file and the same
// document always lands on the same one.
std::expected<QString, RenderError> cacheFileFor(const QString& source, const QString& suffix)
{
    const QString folder = renderedDocumentsDirectory();
    if (!QDir().mkpath(folder))
        return std::unexpected(failure("The preview cannot be written."));
    const QByteArray key = foundation::canonicalAbsolutePath(source).toUtf8();
    // The hash makes any path, however long, a name of 40 hexadecimal digits with no separators in
    // it.
    const QString name = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    return folder + u'/' + name + u'.' + suffix;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(). If a step
    // fails, the chain stops before that and an earlier rendering stays intact.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// ---- saved web pages

std::expected<RenderedDocument, RenderError> renderWebArchive(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(failure("The saved web page cannot be opened."));
    // Has to come before readAll(), which would bring the whole file into memory.
    if (file.size() > kMaxWebArchiveSize)
        return std::unexpected(failure("This saved web page is too large to show."));
    const auto html = formats::webArchivePage(file.readAll());
    // The parser's own message is passed on as it is, without going through failure().
    if (!html)
        return std::unexpected(RenderError{html.error().message});
    const auto target = cacheFileFor(path, QStringLiteral("html"));
    if (!target)
        return std::unexpected(target.error());
    if (!writeWhole(*target, html->toUtf8()))
        return std::unexpected(failure("The preview cannot be written."));
    return RenderedDocument{*target, QStringLiteral("text/html")};
}

// ---- document packages

const QString kPreviewEntry = QStringLiteral("QuickLook/Preview.pdf");

std::expected<RenderedDocument, RenderError> renderPackagePreview(const QString& path)
{
    const RenderError none = failure("This document has no preview to show.");
    // This must precede the scratch folder: cacheFileFor() creates the directory that
    // QTemporaryDir needs as its parent.
    const auto target = cacheFileFor(path, QStringLiteral("pdf"));
    if (!target)
        return std::unexpected(target.error());
    QString extracted;
    // Declared at function level so that the extracted file lasts until it has been copied below;
    // the folder is removed on every return.
    QTemporaryDir scratch(renderedDocumentsDirectory() + QStringLiteral("/extract-XXXXXX"));
    // A package may be a plain folder, whose preview is read in place, or a zip file, from which
    // that one entry is extracted first.
    if (QFileInfo(path).isDir()) {
        extracted = path + u'/' + kPreviewEntry;
        if (!QFileInfo(extracted).isFile())
            return std::unexpected(none);
    } else {
        // Tested only in this branch, since a folder package never uses the scratch folder.
        if (!scratch.isValid())
            return std::unexpected(failure("The preview cannot be written."));
        ZipArchive zip;
        if (!zip.openForReading(path))
            return std::unexpected(failure("This document is damaged and cannot be shown."));
        auto written = zip.unzipSingleFile(kPreviewEntry, scratch.path(), true);
        // Closed before the result is looked at, so the archive is closed on failure too.
        zip.closeForReading();
        if (!written)
            return std::unexpected(none);
        extracted = *written;
    }
    QFile source(extracted);
    // The preview is copied to the cache, because the scratch file vanishes on return and a folder
    // package may change or go away.
    if (!source.open(QIODevice::ReadOnly) || !writeWhole(*target, source.readAll()))
        return std::unexpected(failure("The preview cannot be written."));
    return RenderedDocument{*target, QStringLiteral("application/pdf")};
}

} // namespace

QString renderedDocumentsDirectory()
{
    return foundation::cachesDirectory() + QStringLiteral("/RenderedDocuments");
}

std::expected<RenderedDocument, RenderError> renderForPreview(const QString& path, const QString& ext)
{
    // The comparisons are exact, so callers must pass the extension in lower case and without a
    // dot; "Pages" would be refused.
    if (ext == u"webarchive")
        return renderWebArchive(path);
    if (ext == u"pages" || ext == u"numbers" || ext == u"key")
        return renderPackagePreview(path);
    return std::unexpected(failure("This kind of document cannot be shown."));
}
