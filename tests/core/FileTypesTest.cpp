/*
 * Holds the file type lookups to lists written out here: which extensions can be edited,
 * previewed, played or uploaded, and the icon, colour and MIME type each one gets. Each list is a
 * string of extensions parted by spaces, which words() splits before the tests walk it. Counts and
 * lists work together, since the lists show that the expected entries are there and the counts
 * that nothing else is. Colours for audio and video also depend on a theme colour in the shared
 * user defaults, so the order of reads and writes matters in that test.
 */
#include "core/MyStringsExpFileTypes.h"

#include "platform/foundation/UserDefaults.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace MyStringsExp;

// Empty parts are skipped, so a doubled or trailing space in a list does not add the empty string
// as an extension.
QStringList words(const char* list) { return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// One expected answer and the extensions that share it, used for MIME types and for icons alike.
struct Group {
    const char* value;
    const char* extensions;
};

// The MIME table as listed, grouped by type (with "application/ynd.ms-pkipko" as listed).
const Group kListedMimeTypes[] = {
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
    {"application/ynd.ms-pkipko", "pko"},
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
};

// Each entry must name a single extension: the MIME test passes this string on whole, without
// words(), so "docx dotx" would be looked up as one odd extension.
const Group kAddedMimeTypes[] = {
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

// These groups hold 57 extensions, three more than the colour groups: chm, epub and webarchive
// have an icon but fall back to the default colour.
const Group kIconGroups[] = {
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

// All twenty of these are in kPreview as well, so whatever can be edited can also be previewed.
const char* const kEdit = "txt csv tsv tab xcards html htm fb2 pdb php js java css xml c cc cpp m mm h";
// The space that ends the first literal is needed. The compiler joins the two pieces, and without
// it "key" and "txt" would become the one extension "keytxt".
const char* const kPreview =
    "jpg gif jpeg bmp png pdf tif tiff rtf doc docx pps ppsx ppt pptx xls xlsx rtfd fb2 pdb pages numbers key "
    "txt csv tsv tab xcards html htm webarchive php js java css xml c cc cpp m mm h";
// Shares no extension with kPreview, which is why the combined table below has 42 + 10 = 52
// entries.
const char* const kPlay = "mov mp4 mpv 3gp avi mp3 aif caf m4a wav";
// Not a subset of kPreview: ods, odt and sxw can be uploaded but not previewed.
const char* const kUploadToGDocs =
    "jpeg jpg png gif csv tsv tab html htm doc docx ods odt rtf sxw txt xls xlsx pdf ppt pptx pps ppsx";

// Differs from each fixed colour below and from the white and black fallbacks, so a lookup that
// ignores the theme cannot match it by chance.
const QColor kThemeMarker = QColor::fromRgbF(0.25f, 0.5f, 0.75f);

// Stores red, green and blue as three floats under the key the colour lookup reads. Alpha is not
// stored. The value stays in the shared defaults until it is written again.
void setNetworkThemeSecondTextColour(const QColor& colour)
{
    foundation::UserDefaults::standardUserDefaults().setFloatTriple(
        {float(colour.redF()), float(colour.greenF()), float(colour.blueF())}, QStringLiteral("CustomGoogleText2Color"));
}

// Fixed colours by group; nullopt marks the theme's colour.
const std::pair<std::optional<QColor>, const char*> kColourGroups[] = {
    {QColor::fromRgbF(0, 1, 1), "jpg gif tif tiff jpeg bmp png"},
    {QColor::fromRgbF(1, 0, 0), "pdf"},
    {std::nullopt, "mp3 aif caf m4a wav"},
    {std::nullopt, "mov mp4 mpv 3gp avi"},
    {QColor::fromRgbF(33 / 255.0f, 154 / 255.0f, 1),
     "txt odt rtf rtfd fb2 pdb doc docx html htm php js java css xml c cc cpp m mm h"},
    {QColor::fromRgbF(0, 1, 0), "csv xls xlsx tsv tab xcards ods"},
    {QColor::fromRgbF(1, 0.5f, 0), "pps ppsx ppt pptx"},
    {QColor::fromRgbF(1, 0.5f, 0), "zip cbz rar cbr"},
};

// Pins the tables from both sides. The sizes catch an extension that this file does not know of,
// and the membership checks catch one that is missing or sits in the wrong table.
TEST(FileTypesTest, TablesHoldExactlyTheListedExtensions)
{
    // The loops below can ask only about extensions named in this file. An unlisted one added to a
    // table would slip past them, but it changes a size here, so both must be updated together.
    const FileTypeTableSizes sizes = fileTypeTableSizes();
    EXPECT_EQ(sizes.edit, 20);
    EXPECT_EQ(sizes.preview, 42);
    EXPECT_EQ(sizes.play, 10);
    // The union of preview and play: 42 + 10, as the two have nothing in common.
    EXPECT_EQ(sizes.previewOrPlay, 52);
    EXPECT_EQ(sizes.uploadToGDocs, 23);
    EXPECT_EQ(sizes.icon, 57);
    EXPECT_EQ(sizes.colour, 54);
    // 197 extensions from the listed table and 22 added ones, one for each entry of
    // kAddedMimeTypes.
    EXPECT_EQ(sizes.mime, 197 + 22);

    // Every extension any table names; each membership table holds its list and no other.
    QSet<QString> known;
    // A set, because the lists overlap heavily; txt, for one, is in three of these four.
    for (const char* list : {kEdit, kPreview, kPlay, kUploadToGDocs})
        for (const QString& ext : words(list))
            known.insert(ext);
    for (const Group& g : kIconGroups)
        for (const QString& ext : words(g.extensions))
            known.insert(ext);
    // kAddedMimeTypes needs no loop of its own, as its 22 extensions already appear in the lists
    // gathered here: sxw comes from the upload list, chm from the icons.
    for (const Group& g : kListedMimeTypes)
        for (const QString& ext : words(g.extensions))
            known.insert(ext);
    // Asks op about each known extension and compares the answer with the list, so a wrong yes
    // fails as well as a wrong no. For example zip, known from the icon groups, must be refused by
    // all five predicates.
    const auto check = [&](const char* name, bool (*op)(const QString&), const QStringList& members) {
        for (const QString& ext : known)
            EXPECT_EQ(op(ext), members.contains(ext)) << name << ' ' << ext.toStdString();
    };
    check("edit", canEditExt, words(kEdit));
    check("preview", canPreviewExt, words(kPreview));
    check("play", canPlayExt, words(kPlay));
    // Extensions from either list must be accepted, so the two lists are simply joined; contains()
    // does not mind the order.
    check("previewOrPlay", canPreviewOrPlayExt, words(kPlay) + words(kPreview));
    check("gdocs", canUploadToGDocs, words(kUploadToGDocs));
}

TEST(FileTypesTest, IconsByGroup)
{
    for (const Group& g : kIconGroups)
        for (const QString& ext : words(g.extensions))
            EXPECT_EQ(getImageNameForExt(ext), QString::fromLatin1(g.value)) << ext.toStdString();
    // odp is in none of the lists above, so it shows the icon given to an unknown extension.
    EXPECT_EQ(getImageNameForExt(QStringLiteral("odp")), QStringLiteral("generic_large"));
}

TEST(FileTypesTest, ColoursByGroupWithTheThemeReadAtEachCall)
{
    // Has to come before the first write of the theme colour, since it checks the answer when
    // nothing is stored. mp3 is used because its group takes the theme's colour.
    EXPECT_EQ(getColorForExt(QStringLiteral("mp3")), QColor::fromRgbF(0, 0, 0)) << "no stored colour gives black";
    setNetworkThemeSecondTextColour(kThemeMarker);
    // A group without a fixed colour expects the marker just stored. The others expect their own
    // colour, which shows that the theme does not leak into them.
    for (const auto& [colour, list] : kColourGroups)
        for (const QString& ext : words(list))
            EXPECT_EQ(getColorForExt(ext), colour.value_or(kThemeMarker)) << ext.toStdString();
    // An unknown extension gets white, not the theme's colour and not the black of a theme that
    // was never stored.
    EXPECT_EQ(getColorForExt(QStringLiteral("odp")), QColor::fromRgbF(1, 1, 1));

    const QColor changed = QColor::fromRgbF(0.5f, 0.25f, 0);
    // Written after the lookups above have already run: a colour remembered from the first read
    // would still be the marker and fail the next check. The capitals in MOV test lower-casing on
    // the way.
    setNetworkThemeSecondTextColour(changed);
    EXPECT_EQ(getColorForExt(QStringLiteral("MOV")), changed);
}

TEST(FileTypesTest, MimeTypesAsListedWithTheMends)
{
    // Counts the extensions actually walked, so that one lost from the list above is noticed and
    // not merely left untested.
    int listed = 0;
    for (const Group& g : kListedMimeTypes) {
        for (const QString& ext : words(g.extensions)) {
            ++listed;
            // The list keeps the spelling "ynd" for pko, but the lookup answers with "vnd". This
            // is the one listed type whose answer differs from the list.
            const QString expected = ext == QLatin1String("pko") ? QStringLiteral("application/vnd.ms-pkipko")
                                                                 : QString::fromLatin1(g.value);
            EXPECT_EQ(getMIMETypeForExtension(ext), expected) << ext.toStdString();
        }
    }
    EXPECT_EQ(listed, 197);
    // The number of groups, not of extensions: several groups hold more than one, which is how 124
    // groups give 197 extensions.
    EXPECT_EQ(std::size(kListedMimeTypes), 124u);
    for (const Group& g : kAddedMimeTypes)
        EXPECT_EQ(getMIMETypeForExtension(QString::fromLatin1(g.extensions)), QString::fromLatin1(g.value))
            << g.extensions;
    // The general binary type is the answer for whatever has no entry. mpv, rtfd and webarchive
    // land here although other tables know them, and "mp4 " does because its trailing space is
    // part of the lookup.
    for (const char* ext : {"mpv", "rtfd", "webarchive", "odp", "mp4 ", ""})
        EXPECT_EQ(getMIMETypeForExtension(QString::fromLatin1(ext)), QStringLiteral("application/octet-stream"))
            << ext;
}

// Covers what happens to the argument before the lookup: case is folded, and nothing else about it
// is changed.
TEST(FileTypesTest, AnswersFollowTheLowerCasedExtensionAlone)
{
    EXPECT_EQ(getImageNameForExt(QStringLiteral("JPG")), QStringLiteral("image"));
    EXPECT_EQ(getMIMETypeForExtension(QStringLiteral("JPG")), QStringLiteral("image/jpeg"));
    EXPECT_TRUE(canPreviewExt(QStringLiteral("JPG")));
    EXPECT_TRUE(canEditExt(QStringLiteral("Txt")));
    EXPECT_TRUE(canPlayExt(QStringLiteral("mP3")));
    EXPECT_EQ(getColorForExt(QStringLiteral("PDF")), QColor::fromRgbF(1, 0, 0));
    // Lower-casing is the full Unicode one: the Kelvin sign lowers to a plain "k" ...
    EXPECT_EQ(getMIMETypeForExtension(QString::fromUtf16(u"\u212Aey")), QStringLiteral("application/vnd.apple.keynote"));
    // ... and nothing is trimmed.
    for (const char* ext : {".pdf", " pdf", "pdf "}) {
        // A leading dot counts as part of the extension too, so callers must pass "pdf" and not
        // ".pdf".
        const QString e = QString::fromLatin1(ext);
        EXPECT_FALSE(canPreviewExt(e) || canUploadToGDocs(e)) << ext;
        EXPECT_EQ(getImageNameForExt(e), QStringLiteral("generic_large")) << ext;
    }

    // A default QString is null as well as empty. It must get the same fallbacks as an unknown
    // extension, and no predicate may accept it.
    const QString empty;
    EXPECT_EQ(getImageNameForExt(empty), QStringLiteral("generic_large"));
    EXPECT_EQ(getColorForExt(empty), QColor::fromRgbF(1, 1, 1));
    EXPECT_EQ(getMIMETypeForExtension(empty), QStringLiteral("application/octet-stream"));
    EXPECT_FALSE(canEditExt(empty) || canPreviewExt(empty) || canPlayExt(empty) || canPreviewOrPlayExt(empty) ||
                 canUploadToGDocs(empty));
}

// Picks out extensions whose answers differ from one table to the next, where tidying one table to
// match another would change behaviour.
TEST(FileTypesTest, ListedEdgeCases)
{
    const QString docx = QStringLiteral("docx"), png = QStringLiteral("png");
    EXPECT_TRUE(canPreviewExt(docx) && canUploadToGDocs(docx));
    EXPECT_EQ(getImageNameForExt(docx), QStringLiteral("doc_large"));
    EXPECT_EQ(getMIMETypeForExtension(docx),
              QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    EXPECT_TRUE(canPreviewExt(png) && canUploadToGDocs(png));
    EXPECT_EQ(getMIMETypeForExtension(png), QStringLiteral("image/png"));
    // Images that can be previewed but not uploaded, unlike png just above.
    for (const char* ext : {"bmp", "tif"}) {
        EXPECT_TRUE(canPreviewExt(QString::fromLatin1(ext))) << ext;
        EXPECT_FALSE(canUploadToGDocs(QString::fromLatin1(ext))) << ext;
    }
    // mpv and mpv2 are separate extensions. mpv can be played and has the video icon but no MIME
    // type of its own, while mpv2 has a MIME type and is not in the play list.
    EXPECT_TRUE(canPlayExt(QStringLiteral("mpv")));
    EXPECT_EQ(getImageNameForExt(QStringLiteral("mpv")), QStringLiteral("Video"));
    EXPECT_EQ(getMIMETypeForExtension(QStringLiteral("mpv2")), QStringLiteral("video/mpeg"));
    EXPECT_EQ(getMIMETypeForExtension(QStringLiteral("pot")), QStringLiteral("application/vnd.ms-powerpoint"));

    // Treated like tsv throughout: editable, previewable, with the spreadsheet icon and colour and
    // the tab-separated MIME type.
    const QString xcards = QStringLiteral("xcards");
    EXPECT_TRUE(canEditExt(xcards) && canPreviewExt(xcards));
    EXPECT_EQ(getImageNameForExt(xcards), QStringLiteral("spread_large"));
    EXPECT_EQ(getColorForExt(xcards), QColor::fromRgbF(0, 1, 0));
    EXPECT_EQ(getMIMETypeForExtension(xcards), QStringLiteral("text/tab-separated-values"));

    // Both have an icon and a MIME type, yet none of the actions is offered for them.
    for (const char* ext : {"chm", "epub"}) {
        const QString e = QString::fromLatin1(ext);
        EXPECT_FALSE(canEditExt(e) || canPreviewOrPlayExt(e) || canUploadToGDocs(e)) << ext;
    }
    // Headers have an icon of their own but share text/plain with the other source files.
    EXPECT_EQ(getImageNameForExt(QStringLiteral("h")), QStringLiteral("text-x-c++hdr"));
    EXPECT_EQ(getMIMETypeForExtension(QStringLiteral("h")), QStringLiteral("text/plain"));
}

} // namespace
