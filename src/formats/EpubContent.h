#pragma once
// What a book's package file lists: its files by manifest id, and the reading order.
#include <QHash>
#include <QString>
#include <QStringList>

struct EpubContent {
    // Manifest id to the item's href exactly as the package writes it.
    QHash<QString, QString> _manifest;
    // The spine's idrefs in document order.
    QStringList _spine;
};
