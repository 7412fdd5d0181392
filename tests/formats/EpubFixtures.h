#pragma once
// Books as other programs write them: pandoc for sound ones (checked by epubcheck), python3's
// zipfile for the broken and hostile ones no writer makes on purpose.
#include "ZipFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

namespace epubtest {

using ziptest::ToolRun;

// "Chapter N" headed sections, each with its own line of text, as a pandoc book at `path`. Its
// spine is the title page and then the chapters, so chapter N is at spine index N.
inline ToolRun pandocBook(const QString& path, int chapters)
{
    QByteArray markdown;
    for (int n = 1; n <= chapters; ++n)
        markdown += "# Chapter " + QByteArray::number(n) + "\n\nThe text of chapter " + QByteArray::number(n) + ".\n\n";
    const QString source = path + QStringLiteral(".md");
    if (!ziptest::writeFile(source, markdown))
        return {-1, QStringLiteral("cannot write ") + source};
    return ziptest::tool(QFileInfo(path).absolutePath(), QStringLiteral("pandoc"),
                         {QStringLiteral("--metadata=title:A Test Book"), QStringLiteral("-o"), path, source});
}

// The checker is a jar that Debian installs without a launcher of its own.
inline ToolRun epubcheck(const QString& path)
{
    return ziptest::tool(QFileInfo(path).absolutePath(), QStringLiteral("java"),
                         {QStringLiteral("-jar"), QStringLiteral("/usr/share/java/epubcheck.jar"), path});
}

// An archive at `path` holding each name with its text, written in the order of `names`.
inline ToolRun craftedBook(const QString& path, const QStringList& names, const QStringList& texts)
{
    QJsonObject entries{{QStringLiteral("names"), QJsonArray::fromStringList(names)},
                        {QStringLiteral("texts"), QJsonArray::fromStringList(texts)}};
    const QString listing = path + QStringLiteral(".json");
    if (!ziptest::writeFile(listing, QJsonDocument(entries).toJson()))
        return {-1, QStringLiteral("cannot write ") + listing};
    return ziptest::python(path, QStringLiteral(
        "import json, sys, zipfile\n"
        "e = json.load(open(sys.argv[1] + '.json'))\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for n, t in zip(e['names'], e['texts']):\n"
        "        z.writestr(zipfile.ZipInfo(n), t)\n"));
}

inline QString container(const QString& fullPath)
{
    return QStringLiteral("<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"%1\"/></rootfiles></container>")
        .arg(fullPath);
}

// A package whose items are named i0, i1 ... after their hrefs, in the spine in that order.
inline QString package(const QStringList& hrefs, const QString& prefix = QString())
{
    QString items, refs;
    for (int i = 0; i < hrefs.size(); ++i) {
        items += QStringLiteral("<%1item id=\"i%2\" href=\"%3\"/>").arg(prefix).arg(i).arg(hrefs[i]);
        refs += QStringLiteral("<%1itemref idref=\"i%2\"/>").arg(prefix).arg(i);
    }
    const QString xmlns = prefix.isEmpty() ? QString() : QStringLiteral(" xmlns:opf=\"http://www.idpf.org/2007/opf\"");
    return QStringLiteral("<?xml version=\"1.0\"?><%1package%2><%1manifest>%3</%1manifest><%1spine>%4</%1spine></%1package>")
        .arg(prefix, xmlns, items, refs);
}

inline QString chapter(const QString& text)
{
    return QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>%1</p></body></html>").arg(text);
}

} // namespace epubtest
