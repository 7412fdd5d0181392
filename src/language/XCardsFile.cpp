/*
 * Turns a card set into the bytes of an .xcards file and delivers them either as a file in the
 * temporary directory or as a new library document. Both ways take their bytes from xcardsContent,
 * so the two always agree. It builds the text line by line with appendLine, which passes each
 * field through fieldText before encoding it.
 */
#include "language/XCardsFile.h"

#include "core/Entities.h"
#include "language/TranslationSets.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QSaveFile>

namespace {

// One field of a line: nothing in it may end the field or the line early.
QString fieldText(const QString& text)
{
    QString field;
    field.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The length is tested first, so a CR at the very end is not read past and counts as a
        // break of its own. "a\r\nb" becomes "a b", while "a\n\nb" keeps two spaces.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // a CR LF pair is one break, and one space
        const bool breaks = c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                            c == QLatin1Char('\v') || c == QLatin1Char('\f') || c == QChar(0x85) ||
                            c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        field.append(breaks ? QLatin1Char(' ') : c);
    }
    return field;
}

// A null second text makes a line of one field without a tab. An empty one still writes the tab,
// so a card with a blank back keeps both its fields.
void appendLine(QByteArray& out, const QString& first, const QString* second = nullptr)
{
    out += fieldText(first).toUtf8();
    if (second) {
        out += '\t';
        out += fieldText(*second).toUtf8();
    }
    out += '\n';
}

} // namespace

QByteArray xcardsContent(const AllCardsSet& set)
{
    QByteArray out;
    // Kept in a variable because appendLine takes the second field by address.
    const QString dest = languageNameOrCode(set.Dest());
    appendLine(out, languageNameOrCode(set.Source()), &dest);
    appendLine(out, set.Category());
    appendLine(out, set.Name());
    appendLine(out, set.Author());
    for (const CardsSet* card : set.cardssets()) {
        const QString back = card->Back();
        appendLine(out, card->Front(), &back);
    }
    return out;
}

std::expected<QString, LibraryCopyError> writeXCardsExport(const AllCardsSet& set)
{
    const QString folder = foundation::temporaryDirectory();
    // QSaveFile does not create folders, so the directory has to exist before the open.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("MySet.xcards"));
    // Written whole beside the old export, then put in its place: a failure leaves no half file.
    QSaveFile file(path);
    // Opened without the Text flag, so each line feed reaches the file as a single byte on every
    // platform.
    if (file.open(QIODevice::WriteOnly)) {
        // The result needs no check here: QSaveFile remembers a failed write, and commit then
        // answers false.
        file.write(xcardsContent(set));
        if (file.commit())
            return path;
    }
    return std::unexpected(LibraryCopyError{foundation::localizedString("The cards could not be written:") +
                                            QLatin1Char(' ') + file.errorString()});
}

std::expected<Attachment*, LibraryCopyError> addXCardsToLibrary(store::ManagedObjectContext& context,
                                                                const AllCardsSet& set)
{
    return addNewDocument(context, {QStringLiteral("My Translations Set"), QStringLiteral("xcards"), xcardsContent(set),
                                    std::nullopt},
                          nullptr);
}
