#pragma once
// The orders of the library list. Each answers -1, 0 or 1 (first before, same, first after).
// An item that lacks the key (a record of another kind, a date never set, an asset URL
// without "ext=", a song never played) goes after every item that has it, so that each
// comparator is a strict weak ordering and a stable sort keeps such items in their order.
#include "platform/media/Asset.h"
#include "platform/media/MediaLibrary.h"
#include "platform/store/ManagedObject.h"

#include <QList>
#include <algorithm>
#include <optional>

// Records: two `Attachment` or two `Folder`.
int compareDate(const store::ManagedObject* first, const store::ManagedObject* second, void* context);
int compareName(const store::ManagedObject* first, const store::ManagedObject* second, void* context);
// Two `Attachment` only: folders have no type.
int compareType(const store::ManagedObject* first, const store::ManagedObject* second, void* context);
int compareOrderedBy(const store::ManagedObject* first, const store::ManagedObject* second, void* context);

int photoCompareDate(const media::Asset& first, const media::Asset& second, void* context);
int photoCompareName(const media::Asset& first, const media::Asset& second, void* context);
int photoCompareType(const media::Asset& first, const media::Asset& second, void* context);
int photoCompareSize(const media::Asset& first, const media::Asset& second, void* context);

int mediaCompareDate(const media::MediaItem& first, const media::MediaItem& second, void* context);
int mediaCompareName(const media::MediaItem& first, const media::MediaItem& second, void* context);
int mediaCompareType(const media::MediaItem& first, const media::MediaItem& second, void* context);
int mediaCompareSize(const media::MediaItem& first, const media::MediaItem& second, void* context);

// Sorts in place, keeping the order of items the comparator calls the same.
template <typename T, typename Comparator>
void sortUsingFunction(QList<T>& list, Comparator comparator)
{
    std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) { return comparator(a, b, nullptr) < 0; });
}
