#pragma once
// What the web bookmarks list tells the screen that opened it: the chosen bookmark's address
// text, as it was stored.
#include <QString>

class WebBookmarksViewControllerDelegate {
public:
    virtual ~WebBookmarksViewControllerDelegate() = default;
    virtual void loadBookmark(const QString& url) = 0;
};
