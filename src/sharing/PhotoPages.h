#pragma once
// The HTML pages of the photo library's web share: the album list, an album's items and one
// item with its previous and next buttons. Every text put into a page is HTML-escaped and
// every name put into an address percent-escaped.
#include "platform/media/Asset.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace photopages {

// The navigation images the item page shows, served from the program's resources.
inline const QStringList kNavigationImages{QStringLiteral("302go5h.gif"), QStringLiteral("302rn5v.gif"),
                                           QStringLiteral("lzkux.gif")};
// The bytes of one of them; empty for any other name.
QByteArray navigationImage(const QString& name);

// The non-negative integer the text begins with; none without leading digits.
std::optional<qsizetype> leadingIndex(QStringView text);
// The text after "ext=" in the item's address; null when it has none.
QString extensionOf(const media::Asset& asset);
// JPEG at quality 0.8.
QByteArray jpegData(const QImage& image);

// `formAction`: where the pages' forms post (the address that carries the form token).
QByteArray albumListPage(const QList<media::AssetsGroup>& groups, const QString& formAction);
QByteArray albumPage(const QList<media::Asset>& items, const QString& formAction);
// Index n of items; n must lie inside it.
QByteArray itemPage(const QList<media::Asset>& items, qsizetype n, const QString& formAction);

} // namespace photopages
