#pragma once
// Plucker pages name their images by the files the reader writes beside the database.
#include <QString>

namespace preview::HTMLFixer {

// Points every image tag of `html` at its file in the folder of `filePath`, at most 250 points
// wide with the height kept in proportion; a tag whose image is missing or unreadable is
// dropped. Leaves room at the end of the page, before the closing body tag.
void fixHTMLString(QString& html, const QString& filePath);

} // namespace preview::HTMLFixer
