#pragma once
// What the previewer loads for documents it cannot show as they are: a saved web page (one
// property list holding the page and the files it uses) becomes one self-contained HTML file; a
// word-processing, spreadsheet or presentation package offers the PDF preview stored inside it.
// The file is written into a cache folder of its own, one file per source document.
#include <QString>
#include <expected>

struct RenderedDocument {
    QString path;     // the file to load
    QString mimeType; // "text/html" or "application/pdf"
};

struct RenderError {
    QString message;
};

// `ext` is the document's extension in lower case: "webarchive", "pages", "numbers" or "key".
[[nodiscard]] std::expected<RenderedDocument, RenderError> renderForPreview(const QString& path, const QString& ext);

// The folder the rendered files go to.
QString renderedDocumentsDirectory();
