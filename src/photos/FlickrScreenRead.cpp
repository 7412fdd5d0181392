/*
 * Runs a screen's Flickr read and turns its outcome into one of two callbacks, next to small
 * helpers for the account, the alerts and the album rows. get creates the request on first use and
 * disables the idle timer once the call is sent; the answer, the failure or the destructor enables
 * it again. The timer is keyed by the read itself, so both calls must pass the same object.
 */
#include "photos/FlickrScreenRead.h"

#include "app/TessadriveAppDelegate.h"
#include "app/UIImageOperations.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/system/IdleTimer.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QTimer>

#include <chrono>

namespace photos {

FlickrContextSource applicationFlickrContext()
{
    // The delegate is looked up at each call of the source, not when the source is made.
    return []() -> clients::FlickrAPIContext& { return TessadriveAppDelegate::sharedDelegate()->flickrContext(); };
}

FlickrUserSource applicationFlickrUserID()
{
    return [] {
        TessadriveAppDelegate* delegate = TessadriveAppDelegate::sharedDelegate();
        return delegate ? delegate->flickrUserID() : QString();
    };
}

// An empty source and an empty id both give no arguments.
clients::FlickrArguments flickrUserArguments(const FlickrUserSource& userID)
{
    const QString user = userID ? userID() : QString();
    if (user.isEmpty())
        return {};
    return {{QStringLiteral("user_id"), user}};
}

// A Service error with code 1 and message "Photo not found" reads "Flickr error 1: Photo not
// found". The message is filled in last, so a "%1" inside it stays as it is.
QString describeFlickrError(const clients::FlickrError& error)
{
    const char* domain = error.kind == clients::FlickrError::Kind::Service ? "Flickr"
                         : error.kind == clients::FlickrError::Kind::Network ? "Network"
                                                                             : "Answer";
    return QStringLiteral("%1 error %2: %3").arg(QString::fromLatin1(domain)).arg(error.code).arg(error.message);
}

void showFlickrFailure(const QString& title, const QString& message, const QString& button)
{
    auto* failed = new ui::AlertView(title, message, nullptr, button);
    failed->show();
}

FlickrScreenRead::FlickrScreenRead(FlickrContextSource context, Replied replied, Failed failed)
    : m_context(std::move(context))
    , m_replied(std::move(replied))
    , m_failed(std::move(failed))
{
}

FlickrScreenRead::~FlickrScreenRead()
{
    // The delegate is cleared so that the request cannot call back into an object being destroyed.
    if (m_request) {
        m_request->cancel();
        m_request->setDelegate(nullptr);
    }
    sys::IdleTimer::shared().setDisabled(this, false);
}

bool FlickrScreenRead::isRunning() const { return m_request && m_request->isRunning(); }

void FlickrScreenRead::get(const QString& tag, const QString& method, const clients::FlickrArguments& arguments)
{
    // The context is asked for here, at the first get, and later calls reuse the same request with
    // its 60-second limit.
    if (!m_request) {
        m_request = std::make_unique<clients::FlickrAPIRequest>(m_context());
        m_request->setDelegate(this);
        m_request->setTimeoutInterval(std::chrono::seconds(60));
    }
    m_request->setSessionInfo(tag);
    if (!m_request->callAPIMethodWithGET(method, arguments)) {
        // Reporting on a later turn lets the caller finish get before its failure callback runs.
        // The idle timer has not been touched on this path.
        QTimer::singleShot(0, &m_guard, [this, method] {
            if (m_failed)
                m_failed(foundation::filledFormat(foundation::localizedString(QStringLiteral("%@ could not be sent.")), {method}));
        });
        return;
    }
    sys::IdleTimer::shared().setDisabled(this, true);
}

void FlickrScreenRead::settle() { sys::IdleTimer::shared().setDisabled(this, false); }

void FlickrScreenRead::flickrAPIRequestDidCompleteWithResponse(clients::FlickrAPIRequest& request, const QVariantMap& response)
{
    // The timer is released before the callback, so this holds even if the callback starts another
    // get, which disables it again.
    settle();
    if (m_replied)
        m_replied(request.sessionInfo(), response);
}

void FlickrScreenRead::flickrAPIRequestDidFailWithError(clients::FlickrAPIRequest&, const clients::FlickrError& error)
{
    settle();
    if (m_failed)
        m_failed(describeFlickrError(error));
}

// A reused cell still carries its former row's content, so text, colour and picture are set each
// time.
ui::TableViewCell* flickrAlbumCell(ui::TableView& tableView, const QString& identifier, const QString& text)
{
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, identifier);
    cell->textLabel()->setText(text);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("PhotoAlbum")));
    return cell;
}

} // namespace photos
