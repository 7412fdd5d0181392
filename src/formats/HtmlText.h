#pragma once
// Text written into HTML as UTF-8, escaped for the place it goes.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace formats::html {

enum class Escape {
    Text,      // "&", "<" and ">" become entities
    Attribute, // also both quotation marks, for a value between either of them
    Page,      // Text, and line ends become "<br />" line feeds and pairs of spaces "&nbsp; "
};

void appendEscaped(QByteArray& out, QStringView text, Escape how);

// `head`, the escaped text and `tail` in one array allocated once at its final size: the text
// of a large file is converted with no growing copies.
QByteArray framed(QByteArrayView head, QStringView text, Escape how, QByteArrayView tail);

} // namespace formats::html
