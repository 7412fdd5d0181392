#pragma once
// What the Flickr browser's own screens share: the Flickr context they call through (the
// application's, unless a test gives its own) and the signed-in account's id, the one read a
// screen makes when its view loads, how a failed call is put into words, and the album row.
#include "platform/clients/FlickrAPI.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace ui {
class TableView;
class TableViewCell;
} // namespace ui

namespace photos {

using FlickrContextSource = std::function<clients::FlickrAPIContext&()>;
using FlickrUserSource = std::function<QString()>;

// The application's Flickr context, and the id of the account signed in to it (empty before
// the service has named it).
FlickrContextSource applicationFlickrContext();
FlickrUserSource applicationFlickrUserID();
// The account's id as an argument of a listing; none while it is not known, and the service
// then says what it lacks.
clients::FlickrArguments flickrUserArguments(const FlickrUserSource& userID);

// What an alert says of a failed call: where it failed, the number and the service's words.
// The client keeps the credentials and the signature out of its messages.
QString describeFlickrError(const clients::FlickrError& error);

// A plain alert with the texts as given, one button and no delegate.
void showFlickrFailure(const QString& title, const QString& message, const QString& button);

// One signed GET on a request of the screen's own, with the screen kept awake until it has
// answered. The answer or the failure comes on a later turn of the main thread; a call the
// client will not send fails too. Destroying the read drops a call still running, and nothing
// is told of it after that.
class FlickrScreenRead : public clients::FlickrAPIRequestDelegate {
public:
    using Replied = std::function<void(const QString& tag, const QVariantMap& response)>;
    using Failed = std::function<void(const QString& description)>;

    FlickrScreenRead(FlickrContextSource context, Replied replied, Failed failed);
    ~FlickrScreenRead() override;
    FlickrScreenRead(const FlickrScreenRead&) = delete;
    FlickrScreenRead& operator=(const FlickrScreenRead&) = delete;

    void get(const QString& tag, const QString& method, const clients::FlickrArguments& arguments);
    bool isRunning() const;

    // clients::FlickrAPIRequestDelegate
    void flickrAPIRequestDidCompleteWithResponse(clients::FlickrAPIRequest& request, const QVariantMap& response) override;
    void flickrAPIRequestDidFailWithError(clients::FlickrAPIRequest& request, const clients::FlickrError& error) override;

private:
    void settle();

    FlickrContextSource m_context;
    Replied m_replied;
    Failed m_failed;
    std::unique_ptr<clients::FlickrAPIRequest> m_request;
    // Ends a refusal's later turn with the read.
    QObject m_guard;
};

// A row of a list of sets or tags: its text in the remote-service theme's first colour beside
// the album picture. The text is shown as it came; it names nothing on this machine.
ui::TableViewCell* flickrAlbumCell(ui::TableView& tableView, const QString& identifier, const QString& text);

} // namespace photos
