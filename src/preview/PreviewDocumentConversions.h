#pragma once
// Text documents, FB2 books and Palm DOC texts turned into the HTML page the previewer loads.
//
// Pages are UTF-8 bytes: the web view takes a page of more than a couple of megabytes only as
// bytes, and a page held as UTF-8 costs half the memory of the same page in UTF-16.
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace preview {

// The font and colours of text pages, as the font screen stores them.
struct TextPageStyle {
    QString fontName = QStringLiteral("Courier");
    int fontSize = 12;
    int textColor = 1; // indexes into the text palette
    int backColor = 11;

    static TextPageStyle fromUserDefaults();
};

// The message a page shows for bytes that are not text in the chosen encoding.
QString encodingIncorrectMessage();

class PreviewDocumentConversions {
public:
    // `encoding` is a platform string-encoding number; 0 (none chosen) reads as UTF-8.
    PreviewDocumentConversions(quint32 encoding, TextPageStyle style);

    quint32 encoding() const { return m_encoding; }

    // The styled page showing `text` as typed: escaped, with its line breaks and runs of spaces.
    QByteArray HTMLFromTextString(QStringView text) const;
    // The styled page of a text file, or of the message why it cannot be read.
    QByteArray HTMLFromTextFile(const QString& path) const;

    // The styled page of an FB2 book, its cover first.
    QByteArray HTMLFromFB2String(QStringView book) const;
    // The styled page of an FB2 file, or the error page when it cannot be read or decoded.
    QByteArray HTMLFromFB2File(const QString& path) const;

    // The styled page of a Palm DOC text decoded in the encoding, or the error page.
    QByteArray convertPalmDoc(const QByteArray& bytes) const;
    // What the previewer loads for a Palm database: its text, its Plucker HTML with the image
    // tags pointing at the book's image folder, the reader's message, or the error page.
    QByteArray HTMLFromPalmDatabase(const QString& path) const;

    // The unstyled page with `message` as its heading.
    static QByteArray errorPage(const QString& message);

private:
    QByteArray styledPageHead() const;

    quint32 m_encoding;
    TextPageStyle m_style;
};

} // namespace preview
