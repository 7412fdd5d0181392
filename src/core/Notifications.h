#pragma once
// The names of the program's own notifications, each with what it carries. Records travel by
// their id and are looked up by the receiver in its context: one deleted meanwhile is simply
// not found.
#include "platform/foundation/NotificationCenter.h"
#include "platform/store/ManagedObject.h"

#include <QString>
#include <QUrl>
#include <optional>

// A URL handed to the program that is no file of its Inbox.
inline const foundation::NotificationName<QUrl> kHandleOpenURLNotification{QStringLiteral("kHandleOpenURLNotification")};
// A document just taken into the library, to be opened at once.
inline const foundation::NotificationName<store::ObjectID> kHandlePreviewAttachmentLNotification{
    QStringLiteral("kHandlePreviewAttachmentLNotification")};
// Documents were added to the library (or an import scan found nothing new).
inline const foundation::NotificationName<> newFileUploaded{QStringLiteral("newFileUploaded")};
// Photo albums arrived, or the music items were listed again: the list redraws.
inline const foundation::NotificationName<> kTableUpdateDataAssetNotification{
    QStringLiteral("kTableUpdateDataAssetNotification")};
// The photo library refused to list its albums.
inline const foundation::NotificationName<> kAlertAboutLocationServices{QStringLiteral("kAlertAboutLocationServices")};
// The Flickr sign-in finished.
inline const foundation::NotificationName<> kLoadFlickrViewNotification{QStringLiteral("kLoadFlickrViewNotification")};
// The image editor finished a Save As or a resize: the Save As dialog goes back to the root.
inline const foundation::NotificationName<> actionDoneNotification{QStringLiteral("actionDoneNotification")};
// A thumbnail arrived in one of the application's caches.
inline const foundation::NotificationName<> kTableUpdateDataNotification{QStringLiteral("kTableUpdateDataNotification")};

// A translation ended. The phrase travels with it, so that a screen stores the translation with
// the phrase it translates even when another screen asked for it; no translation: it failed.
struct TranslationResult {
    QString phrase;
    std::optional<QString> translation;
};
inline const foundation::NotificationName<TranslationResult> kTranslateNotification{
    QStringLiteral("kTranslateNotification")};
