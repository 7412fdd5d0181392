#pragma once
// A book of the library as the ePub reader reads it: extracted whole into the one work folder
// "UnzippedEpub" of the temporary directory (one book at a time; the next opening replaces it),
// its package found through META-INF/container.xml, and the chapter shown counted along the
// spine. No widgets: the reader screen shows what this decides.
//
// Everything the book names stays inside the work folder: entry names are confined as they are
// extracted, and a package path or chapter href that resolves outside it names nothing.
#include "formats/EpubContent.h"
#include "formats/XMLHandler.h"

#include <QString>
#include <optional>

// The alerts opening a book can raise; each is "Error" over its message, with "OK".
enum class EpubAlert {
    ExtractionFailed, // "An unknown error occurred": the reader goes on with what was extracted
    RootFileNotValid, // no container: nothing is parsed
    OPFFileNotFound,  // a rootfile names no package file
};

class EpubBookDelegate {
public:
    virtual ~EpubBookDelegate() = default;
    virtual void showAlert(EpubAlert /*alert*/) {}
    // The chapter to show changed (or was first found): chapterPath() names it.
    virtual void loadChapter() {}
};

class EpubBook : private XMLHandlerDelegate {
public:
    // The folder every book is extracted into.
    static QString workFolderPath();
    // The message of an alert (untranslated).
    static QString alertMessage(EpubAlert alert);

    explicit EpubBook(EpubBookDelegate* delegate = nullptr, QString workFolder = workFolderPath());

    // Extracts the book's file and reads it, all before answering; a stored chapter index
    // (`y`, truncated toward zero) chooses the chapter, the first when it is absent or out of
    // range. The delegate hears of alerts and of each chapter found on the way.
    void open(const QString& bookPath, std::optional<double> storedChapter);

    // The chapter's file, or none when there is no content, the spine entry names no manifest
    // item, or its href leaves the work folder.
    std::optional<QString> chapterPath() const;
    int pageNumber() const { return _pageNumber; }
    int chapterCount() const;
    // The package file's folder, ending in "/"; empty until a package was found.
    QString rootPath() const { return _rootPath; }
    QString workFolder() const { return m_workFolder; }
    // True for a path inside the work folder (the folder itself is not inside it).
    bool isInside(const QString& path) const;

    // The steps of the reader's buttons; each that moves asks the delegate to load.
    void next();
    void previous();
    void home();

private:
    void extract(const QString& bookPath);
    void foundRootPath(const QString& fullPath) override;
    void finishedParsing(const EpubContent& content) override;
    // `relative` resolved against `base` (a folder ending in "/") as a URL reference resolves;
    // none when it lands outside the work folder.
    std::optional<QString> confined(const QString& base, const QString& relative) const;

    EpubBookDelegate* m_delegate = nullptr;
    QString m_workFolder;
    XMLHandler _xmlHandler;
    std::optional<EpubContent> _ePubContent;
    QString _rootPath;
    int _pageNumber = 0;
    std::optional<double> m_storedChapter;
};
