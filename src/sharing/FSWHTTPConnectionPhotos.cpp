// The photo library's pages of mode 2.
#include "sharing/DavResponses.h"
#include "sharing/FSWHTTPConnection.h"

#include <QFileInfo>

std::unique_ptr<httpserver::HTTPResponse> FSWHTTPConnection::photoLibHttpResponseForMethod(const QString& target)
{
    // The files the WebDAV listing names are fetched by the same names.
    const QString cameraFile = dav::cameraFolderPath(target);
    if (!cameraFile.isEmpty() && QFileInfo(cameraFile).isFile())
        return std::make_unique<httpserver::HTTPFileResponse>(cameraFile);
    return nullptr;
}

std::unique_ptr<httpserver::HTTPResponse> FSWHTTPConnection::photoLibCommandResponse(const QByteArray&)
{
    return nullptr;
}
