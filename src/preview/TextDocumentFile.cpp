/*
 * Converts whole files between bytes and text. Each step that fails returns at once with a
 * message: the file's own error string, or a localized sentence that names the encoding.
 */
#include "preview/TextDocumentFile.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/TextEncoding.h"

#include <QFile>
#include <QSaveFile>

namespace preview {

namespace {

QString encodingName(quint32 encoding)
{
    // An encoding without a localized name appears in the message as its number.
    const QString name = foundation::localizedNameOfStringEncoding(encoding);
    return name.isEmpty() ? QString::number(encoding) : name;
}

} // namespace

std::expected<QString, TextFileError> readTextFile(const QString& path, quint32 encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(TextFileError{file.errorString()});
    auto text = foundation::decodeText(file.readAll(), encoding);
    if (!text)
        return std::unexpected(TextFileError{
            foundation::localizedString("The document cannot be read as %@.").replace(QLatin1String("%@"),
                                                                                      encodingName(encoding))});
    return *std::move(text);
}

std::expected<void, TextFileError> writeTextFile(const QString& path, const QString& text, quint32 encoding)
{
    // Encoding comes before the file is opened, so text that does not fit the encoding causes no
    // disk work.
    const auto bytes = foundation::encodeText(text, encoding);
    if (!bytes)
        return std::unexpected(TextFileError{
            foundation::localizedString("The text cannot be written as %@.").replace(QLatin1String("%@"),
                                                                                     encodingName(encoding))});
    // Unbuffered, so that a short write (a full disk) shows here rather than being lost in a
    // flush that commit() does not check.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return std::unexpected(TextFileError{file.errorString()});
    if (file.write(*bytes) != bytes->size()) {
        // The reason is read first because cancelWriting() sets an error of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return std::unexpected(TextFileError{reason});
    }
    // Only commit() puts the new contents in place; a QSaveFile destroyed without it discards what
    // was written.
    if (!file.commit())
        return std::unexpected(TextFileError{file.errorString()});
    return {};
}

} // namespace preview
