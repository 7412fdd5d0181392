#pragma once
// Converted pages (Plucker books) are made for a small screen: tables flattened into rules and
// breaks, images loaded from the book's own folder at a width the page can hold.
#include <QString>

namespace formats::palm::HTMLFixer {

// Edits `html` in place. Images are looked up in the folder of `filePath`; with `imageOnly`
// only the image tags and the room at the end of the page are handled.
void fixHTMLString(QString& html, const QString& filePath, bool imageOnly);
// The tag that replaces one image tag: empty when the image is missing or cannot be loaded.
QString fixedImageTagForString(const QString& tag, const QString& folder, int* imageHeight);
// Replaces every match of `pattern` (caseless); answers the number of matches.
int replaceRegex(const QString& pattern, const QString& replacement, QString& text);
bool isDocumentImage(const QString& path);

inline bool isRenderTables() { return false; }
inline QString tableStartReplacement() { return QStringLiteral(R"(<hr style="height: 3px;"/>)"); }
inline QString trStartReplacement() { return {}; }
inline QString tdStartReplacement() { return {}; }
inline QString thStartReplacement() { return QStringLiteral("<b>"); }
inline QString tableEndReplacement() { return QStringLiteral(R"(<hr style="height: 3px;"/>)"); }
inline QString trEndReplacement() { return QStringLiteral(R"(<hr style="height: 1px;"/>)"); }
inline QString tdEndReplacement() { return QStringLiteral("<br/>"); }
inline QString thEndReplacement() { return QStringLiteral("</b><br/><br/>"); }

} // namespace formats::palm::HTMLFixer
