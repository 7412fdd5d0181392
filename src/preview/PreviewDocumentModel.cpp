/*
 * Answers the previewer's questions with lookups in fixed extension lists and a little arithmetic,
 * without a view. An extension feeds two separate paths: one turns it into flags from which the
 * toolbar row is chosen, the other picks a load route and background. The text and white-page
 * lists serve both paths, so an edit to either changes flags and loading together. Once a page's
 * height is known, the scroll target and label follow from it, and only the idle counter keeps a
 * state between calls.
 */
#include "preview/PreviewDocumentModel.h"

#include "core/MyStringsExpFileTypes.h"

#include <QStringList>

namespace preview {

namespace {

// An extension listed here also has its place stored on leaving, because savedPosition is taken
// from this list.
const QStringList& translatableKinds()
{
    static const QStringList list{"txt",  "csv",  "tsv",  "tab",  "xcards", "html", "htm",  "webarchive", "php",
                                  "js",   "java", "css",  "xml",  "c",      "cc",   "cpp",  "m",          "mm",
                                  "h",    "doc",  "docx", "xls",  "xlsx",   "pps",  "ppsx", "ppt",        "pptx",
                                  "rtf",  "rtfd", "fb2",  "pdb",  "pages",  "numbers", "key"};
    return list;
}

// Beside the editable kinds.
const QStringList& furtherPositionKinds()
{
    static const QStringList list{"pdf",  "doc", "docx", "xls", "xlsx", "pps",   "ppsx",    "ppt",
                                  "pptx", "rtf", "rtfd", "fb2", "pdb",  "pages", "numbers", "key"};
    return list;
}

const QStringList& textKinds()
{
    static const QStringList list{"txt", "csv", "tsv", "tab", "xcards", "php", "js", "java",
                                  "css", "xml", "c",   "cc",  "cpp",    "m",   "mm", "h"};
    return list;
}

const QStringList& whitePageKinds()
{
    static const QStringList list{"doc", "docx", "xls", "xlsx", "pps", "ppsx", "ppt", "pptx", "rtf", "html", "webarchive", "htm"};
    return list;
}

// The text kinds plus fb2 and pdb; a new text kind has to be added to both lists to get the font
// screen.
const QStringList& fontKinds()
{
    static const QStringList list{"txt", "csv", "fb2", "c",  "cc",   "pdb", "cpp", "m",      "mm",
                                  "h",   "xml", "js",  "java", "css", "tab", "xcards", "tsv", "php"};
    return list;
}

// Kinds the web engine cannot show from their file: converted before they are loaded. Asked in
// lower case, as the conversions take any spelling of their extension.
const QStringList& officeKinds()
{
    static const QStringList list{"doc", "docx", "xls", "xlsx", "pps", "ppsx", "ppt", "pptx", "rtf", "rtfd", "odt"};
    return list;
}

const QStringList& renderedKinds()
{
    static const QStringList list{"webarchive", "pages", "numbers", "key"};
    return list;
}

} // namespace

PreviewDocumentKind PreviewDocumentKind::forExtension(const QString& ext)
{
    PreviewDocumentKind kind;
    kind.translatable = translatableKinds().contains(ext);
    kind.editable = MyStringsExp::canEditExt(ext);
    kind.position = kind.editable || furtherPositionKinds().contains(ext);
    // Pdf is named apart because it is not translatable, yet its place is stored too.
    kind.savedPosition = kind.translatable || ext == QLatin1String("pdf");
    kind.text = textKinds().contains(ext);
    kind.image = MyStringsExp::isImageExt(ext);
    kind.whitePage = whitePageKinds().contains(ext);
    kind.font = fontKinds().contains(ext);
    return kind;
}

QList<PreviewToolbarItem> previewToolbarItems(const PreviewDocumentKind& kind)
{
    using enum PreviewToolbarItem;
    // Tested first because forExtension sets position for every editable kind, so a later test
    // would give it a row without Action.
    if (kind.editable)
        return {Back, FS, Search, FS, Translate, FS, Add, FS1, Bookmarks, FS1, Lock, FS2, Action};
    if (kind.position && kind.translatable)
        return {Back, FS, Search, FS, Translate, FS, Add, FS1, Bookmarks, FS2, Lock};
    // Of the further position kinds, only pdf can get here, as the others are all translatable.
    if (kind.position)
        return {Back, FS, Add, FS1, Bookmarks, FS2, Lock};
    if (kind.translatable)
        return {Back, FS, Search, FS, Translate, FS, Lock};
    return {Back, FS, Lock};
}

PreviewLoadPlan previewLoadPlan(const QString& ext)
{
    const QString lower = ext.toLower();
    if (lower == QLatin1String("fb2"))
        return {PreviewLoadRoute::FB2, true};
    if (lower == QLatin1String("pdb"))
        return {PreviewLoadRoute::Palm, true};
    if (MyStringsExp::isImageExt(ext))
        return {PreviewLoadRoute::File, false};
    if (textKinds().contains(ext))
        return {PreviewLoadRoute::Text, true};
    // Compared as stored, while the routes below use lower case: "doc" gives Office on white,
    // "DOC" gives Office without it.
    const bool white = whitePageKinds().contains(ext);
    if (officeKinds().contains(lower))
        return {PreviewLoadRoute::Office, white};
    if (renderedKinds().contains(lower))
        return {PreviewLoadRoute::Rendered, white};
    return {PreviewLoadRoute::File, white};
}

QString positionPercentText(double offset, double scrollHeight)
{
    // An unmeasured or empty page gives an empty label instead of a division by zero.
    if (scrollHeight <= 0)
        return {};
    return QString::asprintf("%.2f%%", offset * 100 / scrollHeight);
}

MeasuredPage measurePage(double scrollHeight, const PendingPosition& pending)
{
    MeasuredPage page;
    page.scrollHeight = scrollHeight;
    page.sliderVisible = scrollHeight > kSliderThreshold;
    page.target = pending.targetOffset(scrollHeight);
    // Made from the target, not the present offset, so the label already fits the place the page
    // is brought to.
    page.percentText = positionPercentText(page.target, scrollHeight);
    return page;
}

bool IdleBars::tick(bool onTop, bool popoverVisible)
{
    if (!onTop || popoverVisible)
        return false;
    // From 0, eight ticks raise the count to 8 and return false; the ninth is the first to return
    // true. The count then stays at 8.
    if (m_timerVal <= kTicksBeforeHiding) {
        ++m_timerVal;
        return false;
    }
    return true;
}

} // namespace preview
