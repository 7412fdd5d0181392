#pragma once
// The open help file of the CHM reader: the one current document of the process. The reader
// opens it, the itss scheme serves its pages, the contents and index screens read its trees.
// The current document is handed out as a shared pointer: whoever uses it (a page request, the
// background build) keeps it alive while the reader replaces it.
#include "formats/CHMIndex.h"
#include "formats/CHMTableOfContent.h"
#include "platform/foundation/NotificationCenter.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class LinkItem;

// Posted on the main thread once the contents (then the index) are built, or at once when the
// file names none.
inline const foundation::NotificationName<> CHMDocumentTOCReady{QStringLiteral("CHMDocumentTOCReady")};
inline const foundation::NotificationName<> CHMDocumentIDXReady{QStringLiteral("CHMDocumentIDXReady")};

class CHMDocument : public std::enable_shared_from_this<CHMDocument> {
    struct Private;
    struct Token {};

public:
    // The current document when it has this file name, else a new one made current (also when
    // the file cannot be opened).
    static std::shared_ptr<CHMDocument> OpenDocument(const QString& fileName);
    static std::shared_ptr<CHMDocument> CurrentDocument();
    // The encoding pages are read in, for every document from now on (5, ISO Latin-1, at start).
    static void setCurrentDocumentEncoding(quint32 encoding);
    static quint32 currentDocumentEncoding();
    // The title of a file in the library, opened without building its trees.
    static std::optional<QString> TitleForFile(const QString& fileName);

    // A document of a file in the library's Documents folder; with contents, its trees are built
    // in the background.
    static std::shared_ptr<CHMDocument> initWithFileName(const QString& fileName);
    static std::shared_ptr<CHMDocument> initWithoutTOCWithFileName(const QString& fileName);

    CHMDocument(Token, const QString& fileName);
    ~CHMDocument();
    CHMDocument(const CHMDocument&) = delete;
    CHMDocument& operator=(const CHMDocument&) = delete;

    // Opens a file by its full path, reads its metadata and, unless `buildContents` is false,
    // starts the background build. False when the file is no help file.
    bool readFromFile(const QString& path, bool buildContents = true);
    bool isOpen() const;

    const QString& fileName() const;
    const std::optional<QString>& docTitle() const;
    const std::optional<QString>& homePath() const;
    const std::optional<QString>& tocPath() const;
    const std::optional<QString>& indexPath() const;
    QString encodingName() const;

    // Null until the background build has stored the finished tree.
    std::shared_ptr<const CHMTableOfContent> tocSource() const;
    std::shared_ptr<const CHMIndex> indexSource() const;
    bool tocIsReady() const;
    LinkItem* tocItems() const;
    LinkItem* idxItems() const;

    // Paths as the file names them, without normalisation.
    bool exist(const QString& path) const;
    // The object at a path ("a.htm", "/a.htm" and "///a.htm" are one object), with the zoom style
    // in front of HTML pages; none for a missing or empty object.
    std::optional<QByteArray> content(const QString& path) const;
    QString findHomeForPath(const QString& folder) const;

    // The charset pages and the contents are read in.
    QString currentEncodingName() const;

    float zoomFactor() const;
    void zoomIn();
    void zoomOut();

private:
    void setupTOCSource();
    void setupIndexSource();
    std::unique_ptr<Private> d;
};
