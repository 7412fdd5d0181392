/*
 * Turns an Options value into a compiled help file by writing its parts to disk and running chmcmd
 * on them. buildChm expands the generated topics into a copy of the options, writes the project,
 * the sitemaps and the pages, then starts the compiler in that folder. The order matters: the
 * topics must be added first, because the project text lists each page and the sitemaps are drawn
 * from the same lists. buildLibraryChm runs the same build in a temporary folder and keeps only
 * the result. Failures come back as text in the unexpected value.
 */
#include "support/ChmFixture.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace chm_fixture {

namespace {

// Calls itself for the children, so each level of entries becomes a nested UL right after its
// parent's OBJECT. An entry without children gets no empty list of its own.
void appendEntries(QByteArray& out, const std::vector<Entry>& entries, bool keywords)
{
    out += "<UL>\n";
    for (const Entry& entry : entries) {
        out += "<LI> <OBJECT type=\"text/sitemap\">\n";
        out += "<param name=\"" + QByteArray(keywords ? "Keyword" : "Name") + "\" value=\""
            + entry.name.toHtmlEscaped().toUtf8() + "\">\n";
        if (!entry.local.isEmpty())
            out += "<param name=\"Local\" value=\"" + entry.local.toHtmlEscaped().toUtf8() + "\">\n";
        out += "</OBJECT>\n";
        if (!entry.children.empty())
            appendEntries(out, entry.children, keywords);
    }
    out += "</UL>\n";
}

// Makes the parent folders first, so a page such as "sub/b.htm" can be written into a fresh
// project. A short write counts as a failure.
bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Pads to five digits: 7 gives t00007.htm.
QString topicName(int number) { return QStringLiteral("t%1.htm").arg(number, 5, 10, QLatin1Char('0')); }

// Chapters of a hundred topics, as a long manual is laid out; each topic has a keyword.
void addTopics(Options& options)
{
    // With 250 topics the chapters start at 1, 101 and 201, and 201 / 100 + 1 names the last one
    // "Chapter 3"; the second bound in the inner loop ends it at topic 250.
    for (int first = 1; first <= options.topics; first += 100) {
        Entry chapter{QStringLiteral("Chapter %1").arg(first / 100 + 1), topicName(first), {}};
        for (int n = first; n < first + 100 && n <= options.topics; ++n) {
            const QString page = topicName(n);
            options.pages.push_back({page, QStringLiteral("<html><head><title>Topic %1</title></head><body><h1>Topic "
                                                          "%1</h1><p>Text of topic %1.</p></body></html>")
                                               .arg(n)
                                               .toLatin1()});
            // A chapter already points at its first topic's page, so that topic is not listed
            // again below it; it still gets its page and its keyword.
            if (n != first)
                chapter.children.push_back({QStringLiteral("Topic %1").arg(n), page, {}});
            options.keywords.push_back({QStringLiteral("keyword %1").arg(n), page, {}});
        }
        options.contents.push_back(std::move(chapter));
    }
}

QByteArray project(const Options& options, const QString& name)
{
    QString text = QStringLiteral("[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=%1.chm\n").arg(name);
    if (options.withContents)
        text += QStringLiteral("Contents file=toc.hhc\n");
    if (options.withIndex)
        text += QStringLiteral("Index file=index.hhk\n");
    if (!options.defaultTopic.isEmpty())
        text += QStringLiteral("Default topic=%1\n").arg(options.defaultTopic);
    // The language number is written in hexadecimal, 0x409 as "0x409". The title goes in last, so
    // a percent sign in it is not taken for a placeholder.
    text += QStringLiteral("Display compile progress=No\nLanguage=0x%1\nTitle=%2\n\n")
                .arg(options.lcid, 0, 16)
                .arg(options.title);
    // One arg call fills all four places in a single pass, so text such as "%2" inside the title
    // stays as it is. The default topic fills two fields.
    if (options.window)
        text += QStringLiteral("[WINDOWS]\nmain=\"%1\",\"%2\",\"%3\",\"%4\",\"%4\",,,,,0x2520,,0x3006,,,,,,,,0\n\n")
                    .arg(options.title, options.withContents ? QStringLiteral("toc.hhc") : QString(),
                         options.withIndex ? QStringLiteral("index.hhk") : QString(), options.defaultTopic);
    text += QStringLiteral("[FILES]\n");
    for (const Page& page : options.pages)
        text += page.path + u'\n';
    // Text that the chosen encoding cannot give is written as UTF-8 instead.
    return foundation::encodeText(text, options.projectEncoding).value_or(text.toUtf8());
}

} // namespace

QByteArray sitemap(const std::vector<Entry>& entries, bool keywords)
{
    QByteArray out = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML><HEAD></HEAD><BODY>\n";
    appendEntries(out, entries, keywords);
    return out + "</BODY></HTML>\n";
}

std::expected<QString, QString> buildChm(const QString& folder, const QString& name, const Options& given)
{
    // The caller's options are const and may serve another build, so the topics are added to a
    // copy.
    Options options = given;
    addTopics(options);
    const QDir dir(folder);
    // Each later write runs only while all before it succeeded, so one check after the pages
    // covers them all.
    bool written = write(dir.filePath(name + QStringLiteral(".hhp")), project(options, name));
    if (options.withContents)
        written = written && write(dir.filePath(QStringLiteral("toc.hhc")), sitemap(options.contents, false));
    if (options.withIndex)
        written = written && write(dir.filePath(QStringLiteral("index.hhk")), sitemap(options.keywords, true));
    for (const Page& page : options.pages)
        written = written && write(dir.filePath(page.path), page.bytes);
    if (!written)
        return std::unexpected(QStringLiteral("cannot write the project into %1").arg(folder));
    QProcess chmcmd;
    chmcmd.setWorkingDirectory(folder);
    // Both output streams are read as one, so the error text holds whatever chmcmd printed on
    // either.
    chmcmd.setProcessChannelMode(QProcess::MergedChannels);
    chmcmd.start(QStringLiteral("chmcmd"), {QStringLiteral("--no-html-scan"), name + QStringLiteral(".hhp")});
    // Waits up to ten minutes; false also covers a chmcmd that could not be started, which is why
    // it is tested before the exit code.
    const bool finished = chmcmd.waitForFinished(600000);
    const QString output = QString::fromLocal8Bit(chmcmd.readAll());
    const QString chm = dir.filePath(name + QStringLiteral(".chm"));
    if (!finished || chmcmd.exitCode() != 0 || !QFileInfo::exists(chm))
        return std::unexpected(QStringLiteral("chmcmd failed: %1").arg(output));
    return chm;
}

std::expected<QString, QString> buildLibraryChm(const QString& name, const Options& options)
{
    // The folder goes when this function returns, so the help file has to be copied out before
    // then.
    QTemporaryDir project;
    const auto built = buildChm(project.path(), name, options);
    if (!built)
        return built;
    const QString fileName = name + QStringLiteral(".chm");
    const QString target = foundation::documentsDirectory() + u'/' + fileName;
    QDir().mkpath(foundation::documentsDirectory());
    // QFile::copy does not overwrite, so a help file left by an earlier build under this name has
    // to go first.
    QFile::remove(target);
    if (!QFile::copy(*built, target))
        return std::unexpected(QStringLiteral("cannot copy %1 into the library").arg(fileName));
    return fileName;
}

} // namespace chm_fixture
