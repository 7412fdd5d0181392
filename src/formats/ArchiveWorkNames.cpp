#include "formats/ArchiveWorkNames.h"

#include <QStringList>

namespace archivework {

std::optional<QString> confinedRelativePath(const QString& entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:" and the like would name another drive where drives exist; here they are only noise.
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        name.remove(0, 2);
    QStringList kept;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            kept << part;
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

} // namespace archivework
