#pragma once
// Word-processing, spreadsheet and presentation files of the desktop office suites (and RTF) are
// shown as PDF. LibreOffice converts a document the first time it is opened, which takes
// seconds, so the conversion runs beside the screen and reports back. The PDF is kept in a
// cache folder of its own, named after the document's path, size and modification time: a
// later open of the unchanged document takes it at once, a changed one is converted again.
//
// The program run is the `soffice` found on PATH, or the one the environment variable
// TESSADRIVE_SOFFICE names (a path or a program name; for an installation elsewhere, and for
// stand-ins in tests). It runs with a profile of its own in the cache, so it neither touches the
// user's office settings nor hands the work to an office program the user has open.
//
// Use from the previewer:
//     if (isOfficeKind(ext)) {
//         auto* conversion = new OfficeConversion(screen);   // owned by the screen
//         conversion->convert(path, ext, [screen](OfficeConversion::Result result) {
//             if (result) screen->loadPdf(result->path);
//             else        screen->showMessage(result.error().message);
//         });
//     }
#include "readers/DocumentRendering.h"

#include <QObject>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>

// True for the lower-case extensions converted here: doc docx xls xlsx ppt pptx pps ppsx rtf
// odt, and rtfd (a folder holding TXT.rtf and its pictures).
[[nodiscard]] bool isOfficeKind(const QString& ext);

// Converts one document at a time. Destroying it (or its parent) kills a running soffice and
// drops the callback; nothing half-written is left for a later open to take. Main thread only.
class OfficeConversion : public QObject {
    Q_OBJECT
public:
    using Result = std::expected<RenderedDocument, RenderError>;
    using Done = std::function<void(Result)>;

    explicit OfficeConversion(QObject* parent = nullptr);
    ~OfficeConversion() override;

    // Starts on the document at `path` (for "rtfd", the package folder); `ext` as isOfficeKind()
    // takes it. `done` is called once, on the main thread and always after convert() has
    // returned, with the PDF (mime type "application/pdf") or a message for the user. A
    // conversion this object was still running is abandoned: its callback is never called.
    void convert(const QString& path, const QString& ext, Done done);
    [[nodiscard]] bool isConverting() const;

    // How long soffice may run before the conversion fails; two minutes unless set.
    void setTimeout(std::chrono::milliseconds timeout);

    // The folder of the converted PDFs.
    [[nodiscard]] static QString cacheDirectory();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
