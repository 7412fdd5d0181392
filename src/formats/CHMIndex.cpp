#include "formats/CHMIndex.h"

#include <QCollator>

namespace {

// A keyword with sub-keywords is listed with its first one ("colour, red"); one without a name
// of its own goes by its first sub-keyword's name alone.
QString listedName(const LinkItem& keyword)
{
    if (keyword.numberOfChildren() == 0)
        return keyword.name();
    const QString first = keyword.childAtIndex(0)->name();
    if (keyword.name().isEmpty())
        return first;
    return first.isEmpty() ? keyword.name() : keyword.name() + QStringLiteral(", ") + first;
}

} // namespace

CHMIndex::CHMIndex(const QByteArray& data, const QString& encodingName)
    : CHMTableOfContent(data, encodingName)
{
    sort();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString a = QStringLiteral("a");

    auto root = std::make_unique<LinkItem>(QStringLiteral("root"), QStringLiteral("/"));
    LinkItem* group = nullptr;
    LinkItem* parsed = rootItems();
    for (auto& keyword : parsed->takeChildren()) {
        keyword->setName(listedName(*keyword));
        if (keyword->name().isEmpty()) {
            parsed->appendChild(std::move(keyword)); // not listed, but the page list may name it
            continue;
        }
        QString heading = keyword->name().left(1).toUpper();
        // Sorting is by code unit but the heading test follows the user's language: a keyword
        // that sorts after the letters may still belong under "#", which is then the first group.
        if (collator.compare(heading, a) < 0) {
            heading = QStringLiteral("#");
            if (group)
                group = root->childAtIndex(0);
        }
        if (!group || group->name() != heading)
            group = root->appendChild(std::make_unique<LinkItem>(heading, QStringLiteral("")));
        group->appendChild(std::move(keyword));
    }
    replaceRoot(std::move(root));
}
