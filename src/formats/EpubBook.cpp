/*
 * Unpacks a book into the work folder, follows container, package and spine to its chapters, and
 * keeps the index of the one shown. open starts the chain: parsing the container leads to
 * foundRootPath, which has the package parsed, and finishedParsing then picks the chapter and
 * tells the delegate. The moves change only the index; chapterPath works out the file on demand,
 * through the same confinement check as the package path.
 */
#include "formats/EpubBook.h"

#include "formats/ZipArchive.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <cmath>
#include <limits>

QString EpubBook::workFolderPath()
{
    return QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("UnzippedEpub"));
}

QString EpubBook::alertMessage(EpubAlert alert)
{
    switch (alert) {
    case EpubAlert::ExtractionFailed: return QStringLiteral("An unknown error occurred");
    case EpubAlert::RootFileNotValid: return QStringLiteral("Root File not Valid");
    case EpubAlert::OPFFileNotFound: return QStringLiteral("OPF File not found");
    }
    return QString();
}

// The folder is made absolute and clean because isInside compares it as a text prefix.
EpubBook::EpubBook(EpubBookDelegate* delegate, QString workFolder)
    : m_delegate(delegate), m_workFolder(QDir::cleanPath(QDir(workFolder).absolutePath()))
{
    _xmlHandler.setDelegate(this);
}

void EpubBook::open(const QString& bookPath, std::optional<double> storedChapter)
{
    // Set before parsing, since finishedParsing reads it before open returns. Clearing the rest
    // means that a failed opening leaves no chapters of the previous book.
    m_storedChapter = storedChapter;
    _ePubContent.reset();
    _rootPath.clear();
    _pageNumber = 0;
    extract(bookPath);
    const QString container = QDir(m_workFolder).filePath(QStringLiteral("META-INF/container.xml"));
    if (!QFileInfo(container).isFile()) {
        if (m_delegate)
            m_delegate->showAlert(EpubAlert::RootFileNotValid);
        return;
    }
    _xmlHandler.parseXMLFileAt(container);
}

void EpubBook::extract(const QString& bookPath)
{
    // Deletes everything in the work folder, so it must hold nothing else. Without this, a book
    // that fails to unpack would be taken for the previous one through its leftover container.
    QDir(m_workFolder).removeRecursively();
    QDir().mkpath(m_workFolder);
    ZipArchive zip;
    // No alert is raised here: the folder is now empty, so open finds no container and reports
    // that.
    if (!zip.openForReading(bookPath))
        return;
    if (!zip.extractAll(m_workFolder, true) && m_delegate)
        m_delegate->showAlert(EpubAlert::ExtractionFailed);
    zip.closeForReading();
}

void EpubBook::foundRootPath(const QString& fullPath)
{
    const std::optional<QString> package =
        fullPath.isEmpty() ? std::nullopt : confined(m_workFolder + QLatin1Char('/'), fullPath);
    if (!package || !QFileInfo(*package).isFile()) {
        if (m_delegate)
            m_delegate->showAlert(EpubAlert::OPFFileNotFound);
        return;
    }
    // Chapter hrefs resolve against this folder, so it must be set before the package is parsed.
    // The final slash matters: URL resolution would otherwise drop the last folder name.
    _rootPath = QFileInfo(*package).absolutePath() + QLatin1Char('/');
    _xmlHandler.parseXMLFileAt(*package);
}

void EpubBook::finishedParsing(const EpubContent& content)
{
    _ePubContent = content;
    // Truncated toward zero; what no int holds is as out of range as any other bad index.
    const double stored = m_storedChapter.value_or(0);
    // Converting a double that no int can hold is undefined, so the range is tested first. The
    // margin of 1 admits values that truncate into range, such as 2147483647.5; 3.9 gives chapter
    // 3 and NaN gives 0.
    const bool representable = std::isfinite(stored) && stored > double(std::numeric_limits<int>::min()) - 1
        && stored < double(std::numeric_limits<int>::max()) + 1;
    _pageNumber = representable ? int(stored) : 0;
    if (_pageNumber < 0 || _pageNumber >= chapterCount())
        _pageNumber = 0;
    // Called even when the spine is empty; chapterPath then answers none.
    if (m_delegate)
        m_delegate->loadChapter();
}

int EpubBook::chapterCount() const { return _ePubContent ? int(_ePubContent->_spine.size()) : 0; }

std::optional<QString> EpubBook::chapterPath() const
{
    if (_pageNumber < 0 || _pageNumber >= chapterCount())
        return std::nullopt;
    const auto href = _ePubContent->_manifest.constFind(_ePubContent->_spine.at(_pageNumber));
    if (href == _ePubContent->_manifest.cend())
        return std::nullopt;
    return confined(_rootPath, *href);
}

std::optional<QString> EpubBook::confined(const QString& base, const QString& relative) const
{
    // Hrefs are URL references: percent escapes and a fragment are the reference's, not the
    // file name's. An absolute reference or one with a scheme resolves to where it points.
    const QUrl reference(relative, QUrl::StrictMode);
    if (!reference.isValid() || (!reference.scheme().isEmpty() && reference.scheme() != QLatin1String("file")))
        return std::nullopt;
    const QUrl resolved = QUrl::fromLocalFile(base).resolved(reference);
    if (!resolved.isLocalFile())
        return std::nullopt;
    // Cleaned after the escapes are decoded, so the check sees the final path. With the base
    // "/w/", "text/ch%201.xhtml#s2" becomes "/w/text/ch 1.xhtml".
    const QString path = QDir::cleanPath(resolved.toLocalFile());
    if (!isInside(path))
        return std::nullopt;
    return path;
}

bool EpubBook::isInside(const QString& path) const
{
    // The added slash keeps out siblings that share the prefix, such as "UnzippedEpub2".
    return QDir::cleanPath(path).startsWith(m_workFolder + QLatin1Char('/'));
}

void EpubBook::next()
{
    // Written as an addition so that it also holds with no chapters: 0 + 1 >= 0 returns.
    if (_pageNumber + 1 >= chapterCount())
        return;
    ++_pageNumber;
    if (m_delegate)
        m_delegate->loadChapter();
}

void EpubBook::previous()
{
    if (_pageNumber <= 0)
        return;
    --_pageNumber;
    if (m_delegate)
        m_delegate->loadChapter();
}

// Asks for a load even when the first chapter is already shown, unlike next and previous, which
// stay silent at the ends.
void EpubBook::home()
{
    _pageNumber = 0;
    if (m_delegate)
        m_delegate->loadChapter();
}
