/*
 * Answers questions about a file extension: whether it can be edited, previewed, played, printed
 * or uploaded, and which icon, colour and MIME type it gets. The constant tables are the source;
 * on first use each is split into a set or hash held in a function-local static, and from then on
 * it is only read. Most public functions lower-case the extension, look it up and fall back to a
 * default when it is absent. Supporting a new type therefore means adding its extension to each
 * table that concerns it, as the tables are independent of one another.
 */
#include "core/MyStringsExpFileTypes.h"

#include "core/ImageResources.h"
#include "core/UIColorHSVAdditions.h"

#include <QHash>
#include <QSet>

namespace MyStringsExp {

namespace {

// Each table keeps its extensions in the listed order, as one space-separated string per
// group. The lookups below are built from them once, since row cells ask for every row.

constexpr const char* kEditExtensions = "txt csv tsv tab xcards html htm fb2 pdb php js java css xml c cc cpp m mm h";
// The two literals are joined by the compiler, so the space after "key" is needed: without it the
// list would hold "keytxt" and lose both types. Every editable extension is repeated here by hand;
// nothing derives one list from the other.
constexpr const char* kPreviewExtensions =
    "jpg gif jpeg bmp png pdf tif tiff rtf doc docx pps ppsx ppt pptx xls xlsx rtfd fb2 pdb pages numbers key "
    "txt csv tsv tab xcards html htm webarchive php js java css xml c cc cpp m mm h";
// isMediaExt keeps its own copy of these ten extensions, so a new one has to be added in both
// places.
constexpr const char* kPlayExtensions = "mov mp4 mpv 3gp avi mp3 aif caf m4a wav";
// Not a subset of the preview list: ods, odt and sxw can be uploaded but not previewed.
constexpr const char* kUploadToGDocsExtensions =
    "jpeg jpg png gif csv tsv tab html htm doc docx ods odt rtf sxw txt xls xlsx pdf ppt pptx pps ppsx";

// A row shared by two tables: the value is an icon name in one and a MIME type in the other.
// Extensions must be written in lower case, because lookups lower-case what they are asked for.
struct Group {
    const char* value;
    const char* extensions;
};

// Rows are addressed by position through iconIndex(), which is built from this same array, so rows
// can be moved freely as long as no extension appears twice. Types such as pages, numbers and key
// have no row and get the default icon.
constexpr Group kIconGroups[] = {
    {"image", "jpg gif tif tiff jpeg bmp png"},
    {"application-x-chm", "chm"},
    {"accessories-dictionary", "fb2 pdb epub"},
    {"pdf_large", "pdf"},
    {"Audio", "mp3 aif caf m4a wav"},
    {"Video", "mov mp4 mpv 3gp avi"},
    {"text-plain", "txt php"},
    {"doc_large", "odt rtf rtfd doc docx"},
    {"text-html", "html htm webarchive"},
    {"text-x-java", "js java"},
    {"text-css", "css"},
    {"text-xml", "xml"},
    {"text-x-csrc", "c"},
    {"text-x-c++src", "cc cpp"},
    {"text-x-msrc", "m mm"},
    {"text-x-c++hdr", "h"},
    {"spread_large", "csv xls xlsx tsv tab xcards ods"},
    {"pres_large", "pps ppsx ppt pptx"},
    {"zip", "zip"},
    {"cbz", "cbz"},
    {"rar", "rar"},
    {"cbr", "cbr"},
};
constexpr const char* kDefaultIcon = "generic_large";

// A name for a colour instead of the colour itself, since NetworkThemeText has to be resolved when
// it is asked for and cannot be fixed in a constant table.
enum class Tint { Cyan, Red, NetworkThemeText, Text, Green, Orange };

// The member name `extensions` has to match the one in Group, as indexGroups reads it from both
// row types.
struct TintGroup {
    Tint tint;
    const char* extensions;
};

// Rows may share a tint. An extension with an icon need not have a colour: chm and epub are absent
// here and come out white.
constexpr TintGroup kColourGroups[] = {
    {Tint::Cyan, "jpg gif tif tiff jpeg bmp png"},
    {Tint::Red, "pdf"},
    {Tint::NetworkThemeText, "mp3 aif caf m4a wav"},
    {Tint::NetworkThemeText, "mov mp4 mpv 3gp avi"},
    {Tint::Text, "txt odt rtf rtfd fb2 pdb doc docx html htm php js java css xml c cc cpp m mm h"},
    {Tint::Green, "csv xls xlsx tsv tab xcards ods"},
    {Tint::Orange, "pps ppsx ppt pptx"},
    {Tint::Orange, "zip cbz rar cbr"},
};

// Grouped by type; the first group holding an extension gives its type.
constexpr Group kMimeGroups[] = {
    {"text/h323", "323"},
    {"application/internet-property-stream", "acx"},
    {"application/postscript", "ai eps ps"},
    {"audio/x-aiff", "aif aifc aiff"},
    {"video/x-ms-asf", "asf asr asx"},
    {"audio/basic", "au snd"},
    {"video/x-msvideo", "avi"},
    {"application/olescript", "axs"},
    {"text/plain", "bas c cc cpp h java m mm txt"},
    {"application/x-bcpio", "bcpio"},
    {"application/octet-stream", "bin class dms exe lha lzh"},
    {"image/bmp", "bmp"},
    {"application/vnd.ms-pkiseccat", "cat"},
    {"application/x-cdf", "cdf"},
    {"application/x-x509-ca-cert", "cer crt der"},
    {"application/x-msclip", "clp"},
    {"image/x-cmx", "cmx"},
    {"image/cis-cod", "cod"},
    {"application/x-cpio", "cpio"},
    {"application/x-mscardfile", "crd"},
    {"application/pkix-crl", "crl"},
    {"application/x-csh", "csh"},
    {"text/css", "css"},
    {"application/x-director", "dcr dir dxr"},
    {"application/x-msdownload", "dll"},
    {"application/msword", "doc dot"},
    {"application/x-dvi", "dvi"},
    {"text/x-setext", "etx"},
    {"application/envoy", "evy"},
    {"application/fractals", "fif"},
    {"x-world/x-vrml", "flr vrml wrl wrz xaf xof"},
    {"image/gif", "gif"},
    {"application/x-gtar", "gtar"},
    {"application/x-gzip", "gz"},
    {"application/x-hdf", "hdf"},
    {"application/winhlp", "hlp"},
    {"application/mac-binhex40", "hqx"},
    {"application/hta", "hta"},
    {"text/x-component", "htc"},
    {"text/html", "htm html stm"},
    {"text/webviewhtml", "htt"},
    {"image/x-icon", "ico"},
    {"image/ief", "ief"},
    {"application/x-iphone", "iii"},
    {"application/x-internet-signup", "ins isp"},
    {"image/pipeg", "jfif"},
    {"image/jpeg", "jpe jpeg jpg"},
    {"application/x-javascript", "js"},
    {"application/x-latex", "latex"},
    {"video/x-la-asf", "lsf lsx"},
    {"application/x-msmediaview", "m13 m14 mvb"},
    {"audio/x-mpegurl", "m3u"},
    {"application/x-troff-man", "man"},
    {"application/x-msaccess", "mdb"},
    {"application/x-troff-me", "me"},
    {"message/rfc822", "mht mhtml nws"},
    {"audio/mid", "mid rmi"},
    {"application/x-msmoney", "mny"},
    {"video/quicktime", "mov qt"},
    {"video/x-sgi-movie", "movie"},
    {"video/mpeg", "mp2 mpa mpe mpeg mpg mpv2"},
    {"audio/mpeg", "mp3"},
    {"application/vnd.ms-project", "mpp"},
    {"application/x-troff-ms", "ms"},
    {"application/oda", "oda"},
    {"application/pkcs10", "p10"},
    {"application/x-pkcs12", "p12 pfx"},
    {"application/x-pkcs7-certificates", "p7b spc"},
    {"application/x-pkcs7-mime", "p7c p7m"},
    {"application/x-pkcs7-certreqresp", "p7r"},
    {"application/x-pkcs7-signature", "p7s"},
    {"image/x-portable-bitmap", "pbm"},
    {"application/pdf", "pdf"},
    {"image/x-portable-graymap", "pgm"},
    {"application/vnd.ms-pkipko", "pko"},
    {"application/x-perfmon", "pma pmc pml pmr pmw"},
    {"image/x-portable-anymap", "pnm"},
    {"application/vnd.ms-powerpoint", "pot pps ppt"},
    {"image/x-portable-pixmap", "ppm"},
    {"application/pics-rules", "prf"},
    {"application/x-mspublisher", "pub"},
    {"audio/x-pn-realaudio", "ra ram"},
    {"image/x-cmu-raster", "ras"},
    {"image/x-rgb", "rgb"},
    {"application/x-troff", "roff t tr"},
    {"application/rtf", "rtf"},
    {"text/richtext", "rtx"},
    {"application/x-msschedule", "scd"},
    {"text/scriptlet", "sct"},
    {"application/set-payment-initiation", "setpay"},
    {"application/set-registration-initiation", "setreg"},
    {"application/x-sh", "sh"},
    {"application/x-shar", "shar"},
    {"application/x-stuffit", "sit"},
    {"application/futuresplash", "spl"},
    {"application/x-wais-source", "src"},
    {"application/vnd.ms-pkicertstore", "sst"},
    {"application/vnd.ms-pkistl", "stl"},
    {"image/svg+xml", "svg"},
    {"application/x-sv4cpio", "sv4cpio"},
    {"application/x-sv4crc", "sv4crc"},
    {"application/x-shockwave-flash", "swf"},
    {"application/x-tar", "tar"},
    {"application/x-tcl", "tcl"},
    {"application/x-tex", "tex"},
    {"application/x-texinfo", "texi texinfo"},
    {"application/x-compressed", "tgz"},
    {"image/tiff", "tif tiff"},
    {"application/x-msterminal", "trm"},
    {"text/tab-separated-values", "tsv tab xcards"},
    {"text/iuls", "uls"},
    {"application/x-ustar", "ustar"},
    {"text/x-vcard", "vcf"},
    {"audio/x-wav", "wav"},
    {"application/vnd.ms-works", "wcm wdb wks wps"},
    {"application/x-msmetafile", "wmf"},
    {"application/x-mswrite", "wri"},
    {"image/x-xbitmap", "xbm"},
    {"application/vnd.ms-excel", "xla xlc xlm xls xlt xlw"},
    {"image/x-xpixmap", "xpm"},
    {"image/x-xwindowdump", "xwd"},
    {"application/x-compress", "z"},
    {"application/zip", "zip cbz"},
    {"application/rar", "rar cbr"},
    // Types of documents the other tables handle, which would otherwise go out in mail and
    // uploads as opaque bytes.
    {"image/png", "png"},
    {"video/mp4", "mp4"},
    {"audio/mp4", "m4a"},
    {"video/3gpp", "3gp"},
    {"text/csv", "csv"},
    {"application/xml", "xml"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideshow", "ppsx"},
    {"application/vnd.oasis.opendocument.text", "odt"},
    {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
    {"application/epub+zip", "epub"},
    {"application/vnd.sun.xml.writer", "sxw"},
    {"application/vnd.ms-htmlhelp", "chm"},
    {"application/vnd.apple.pages", "pages"},
    {"application/vnd.apple.numbers", "numbers"},
    {"application/vnd.apple.keynote", "key"},
    {"audio/x-caf", "caf"},
    {"application/x-fictionbook+xml", "fb2"},
    {"application/vnd.palm", "pdb"},
    {"application/x-httpd-php", "php"},
};
// Listed types such as exe and bin have this same value, so a caller cannot tell an unknown
// extension from a known binary one by the result. Among the previewable or playable types, mpv,
// rtfd and webarchive are unlisted and get it too.
constexpr const char* kDefaultMimeType = "application/octet-stream";

// Skipping empty parts means a doubled or trailing space in a table adds no empty extension, which
// would otherwise make files without an extension match.
QStringList split(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Merges several lists into one set, in which a repeated extension counts once. The 10 playable
// and 42 previewable extensions have none in common, so together they give 52.
QSet<QString> setOf(std::initializer_list<const char*> lists)
{
    QSet<QString> set;
    for (const char* list : lists)
        for (const QString& ext : split(list))
            set.insert(ext);
    return set;
}

// Extension to the index of the first group that holds it.
template <typename G, size_t N>
QHash<QString, int> indexGroups(const G (&groups)[N])
{
    // The array is taken by reference so that N is its real row count. The result is meaningful
    // only with the array it was built from: "pdf" is 3 in kIconGroups but 1 in kColourGroups.
    QHash<QString, int> index;
    // Rows are visited from the top and an extension already present is left alone. A bare insert
    // would replace the earlier entry and let the last row win.
    for (int i = 0; i < int(N); ++i)
        for (const QString& ext : split(groups[i].extensions))
            if (!index.contains(ext))
                index.insert(ext, i);
    return index;
}

// The static is built on the first call, and C++ guarantees that this happens once even if several
// threads arrive together. Returning a reference avoids copying the set; the other accessors below
// follow the same pattern.
const QSet<QString>& editSet()
{
    static const QSet<QString> set = setOf({kEditExtensions});
    return set;
}
const QSet<QString>& previewSet()
{
    static const QSet<QString> set = setOf({kPreviewExtensions});
    return set;
}
const QSet<QString>& playSet()
{
    static const QSet<QString> set = setOf({kPlayExtensions});
    return set;
}
// A set of its own, so that the combined question costs one lookup instead of two.
const QSet<QString>& previewOrPlaySet()
{
    static const QSet<QString> set = setOf({kPlayExtensions, kPreviewExtensions});
    return set;
}
const QSet<QString>& uploadToGDocsSet()
{
    static const QSet<QString> set = setOf({kUploadToGDocsExtensions});
    return set;
}
const QHash<QString, int>& iconIndex()
{
    static const QHash<QString, int> index = indexGroups(kIconGroups);
    return index;
}
const QHash<QString, int>& colourIndex()
{
    static const QHash<QString, int> index = indexGroups(kColourGroups);
    return index;
}
// Holds the finished type strings instead of row indexes, so a lookup returns a shared QString and
// does no conversion from Latin-1.
const QHash<QString, QString>& mimeTable()
{
    // The lambda is called on the spot, which allows a const table to be filled by a loop.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        // As in indexGroups, the first row that names an extension keeps it.
        for (const Group& group : kMimeGroups)
            for (const QString& ext : split(group.extensions))
                if (!t.contains(ext))
                    t.insert(ext, QString::fromLatin1(group.value));
        return t;
    }();
    return table;
}

// The theme colour is fetched on each call and not cached, so a caller gets the one in force at
// that moment.
QColor colourOf(Tint tint)
{
    switch (tint) {
    case Tint::Cyan:
        return QColor::fromRgbF(0, 1, 1);
    case Tint::Red:
        return QColor::fromRgbF(1, 0, 0);
    case Tint::NetworkThemeText:
        return UIColor_HSVAdditions::getCurrentGoogleThemeText1Color();
    case Tint::Text:
        // The float divisor matters: 33 / 255 in integers would be 0, while here the red and green
        // parts are about 0.13 and 0.60.
        return QColor::fromRgbF(33 / 255.0f, 154 / 255.0f, 1);
    case Tint::Green:
        return QColor::fromRgbF(0, 1, 0);
    case Tint::Orange:
        return QColor::fromRgbF(1, 0.5f, 0);
    }
    // Reached only by a value outside the enumerators. Leaving out a default label lets compilers
    // warn when a new tint has no case.
    return QColor::fromRgbF(1, 1, 1);
}

} // namespace

// Takes the extension without its dot and in any case: "TXT" matches, ".txt" does not, and an
// empty string is refused.
bool canEditExt(const QString& ext) { return editSet().contains(ext.toLower()); }
bool canPreviewExt(const QString& ext) { return previewSet().contains(ext.toLower()); }
bool canPlayExt(const QString& ext) { return playSet().contains(ext.toLower()); }
bool canPreviewOrPlayExt(const QString& ext) { return previewOrPlaySet().contains(ext.toLower()); }
bool canUploadToGDocs(const QString& ext) { return uploadToGDocsSet().contains(ext.toLower()); }

// Has its own list, unrelated to the preview one: ico, cur and xbm can be printed but not
// previewed, and doc the other way round. With 13 entries a linear search is enough.
bool canPrintExt(const QString& ext)
{
    static const QStringList printable{"png", "tif", "tiff", "bmp", "gif", "jpg", "jpeg",
                                       "ico", "cur", "xbm", "pdf", "txt", "rtf"};
    return printable.contains(ext.toLower());
}

// Compares the text as given, unlike the can... functions, so callers must pass lower case: "jpg"
// is an image here and "JPG" is not.
bool isImageExt(const QString& ext)
{
    static const QStringList images{"jpg", "gif", "tif", "tiff", "jpeg", "bmp", "png"};
    return images.contains(ext);
}

// The same rule on case applies: "mp3" matches, "MP3" does not.
bool isMediaExt(const QString& ext)
{
    static const QStringList media{"mov", "mp4", "mpv", "3gp", "avi", "mp3", "aif", "caf", "m4a", "wav"};
    return media.contains(ext);
}

// "PDF" is lowered to "pdf", found at index 3 and answered with "pdf_large"; "key" is not found
// and gives "generic_large".
QString getImageNameForExt(const QString& ext)
{
    // The iterator can be compared with a later cend() because iconIndex() returns the same static
    // hash each time.
    const auto it = iconIndex().constFind(ext.toLower());
    return QString::fromLatin1(it == iconIndex().cend() ? kDefaultIcon : kIconGroups[*it].value);
}

// The name asked for is never empty, since an unlisted extension asks for the default icon.
graphics::Image getImageForExt(const QString& ext) { return Operations::iphoneIpadImageNamed(getImageNameForExt(ext)); }

// "zip" is at index 7, whose tint is Orange, giving (1, 0.5, 0). An unlisted extension is white.
QColor getColorForExt(const QString& ext)
{
    const auto it = colourIndex().constFind(ext.toLower());
    if (it == colourIndex().cend())
        return QColor::fromRgbF(1, 1, 1);
    return colourOf(kColourGroups[*it].tint);
}

// "JPG" gives "image/jpeg"; an empty or unlisted extension gives the fallback, never an empty
// string.
QString getMIMETypeForExtension(const QString& ext)
{
    static const QString fallback = QString::fromLatin1(kDefaultMimeType);
    return mimeTable().value(ext.toLower(), fallback);
}

// Counts distinct extensions, not rows, so the edit table counts 20. The first call builds any
// table not used yet. The values are matched to the struct by position, so their order must follow
// its members.
FileTypeTableSizes fileTypeTableSizes()
{
    return {int(editSet().size()),         int(previewSet().size()),       int(playSet().size()),
            int(previewOrPlaySet().size()), int(uploadToGDocsSet().size()), int(iconIndex().size()),
            int(colourIndex().size()),      int(mimeTable().size())};
}

} // namespace MyStringsExp
