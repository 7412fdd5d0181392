#pragma once
// The itss scheme: every page, style sheet and image of the current help file is asked for as
// "itss://chm/<path>" and answered from the document's bytes. Nothing is cached, so a reload
// after a change of zoom or encoding reads the page afresh.
#include "platform/ui/UrlSchemes.h"

#include <QByteArray>
#include <QUrl>

#include <memory>

class CHMDocument;

class ITSSProtocol {
public:
    static const QByteArray scheme; // "itss"

    // The URL as written: a scheme spelled otherwise ("ITSS") is not ours. QUrl lower-cases
    // schemes, so the test is on the text.
    static bool canInitWithRequest(const QString& urlText);
    // The answer to one request from the current document; a failure for no document or no object.
    static ui::Reply serve(const QUrl& url);
    // The same from a document the caller holds.
    static ui::Reply serve(const QUrl& url, const std::shared_ptr<CHMDocument>& document);

    // At launch, before the application object exists: the web engine must know the scheme.
    static void registerScheme();
    // Once the application runs; removed again at termination.
    static void registerClass();
    static void unregisterClass();
};
