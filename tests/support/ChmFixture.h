#pragma once
// Makes real help files: writes a project (.hhp), its contents and index sitemaps and its pages
// into a folder and compiles them with chmcmd, as an author's tool chain would.
#include <QByteArray>
#include <QString>

#include <expected>
#include <vector>

namespace chm_fixture {

struct Page {
    QString path; // inside the project, "a.htm" or "sub/b.htm"
    QByteArray bytes;
};

struct Entry {
    QString name;
    QString local; // empty: a heading without a page
    std::vector<Entry> children;
};

struct Options {
    QString title = QStringLiteral("Fixture Help");
    QString defaultTopic = QStringLiteral("intro.htm"); // empty: none named
    // A Windows language number; its code page is the one title and pages are written in.
    quint32 lcid = 0x409;
    // The platform's encoding number the project file (title) is written in.
    quint32 projectEncoding = 5;
    bool window = true; // a [WINDOWS] definition naming title, contents, index and home
    // Generated topics t00001.htm ..., listed in the contents under chapters of 100 and each
    // with a keyword in the index.
    int topics = 0;
    std::vector<Page> pages = {{QStringLiteral("intro.htm"), "<html><body><p>Intro</p></body></html>"}};
    std::vector<Entry> contents = {{QStringLiteral("Intro"), QStringLiteral("intro.htm"), {}}};
    std::vector<Entry> keywords;
    bool withContents = true;
    bool withIndex = true;
};

// The sitemap text of a contents (keywords false) or index.
QByteArray sitemap(const std::vector<Entry>& entries, bool keywords);

// Writes the project into `folder` and compiles it to `folder`/name.chm; the error is chmcmd's
// output.
[[nodiscard]] std::expected<QString, QString> buildChm(const QString& folder, const QString& name,
                                                       const Options& options);

// The same, compiled in a folder of its own and copied into the library's Documents folder;
// answers the file name there.
[[nodiscard]] std::expected<QString, QString> buildLibraryChm(const QString& name, const Options& options);

} // namespace chm_fixture
