#pragma once
// PDFs for the print tests of the connectors, and the print dialog they wait for: a PDF of some
// pages made in memory, and the dialog the shared print controller shows once the file is there.
#include "support/EventLoop.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>

namespace testsupport {

// A PDF of `pages` pages, "Page 1", "Page 2" ... written on them.
inline QByteArray pdfOfPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(100, 100), QStringLiteral("Page %1").arg(page));
    }
    painter.end();
    return bytes;
}

// The print dialog once it shows; nullptr when none came.
inline QPrintDialog* shownPrintDialog()
{
    QPrintDialog* dialog = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QPrintDialog*>(w); shown && shown->isVisible())
                dialog = shown;
        return dialog != nullptr;
    });
    return dialog;
}

} // namespace testsupport
