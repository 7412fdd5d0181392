#pragma once
// The previewer's rules, apart from its views: what a document's extension makes of it (which
// tools it gets, how it is loaded, whether its place is kept), where a measured page scrolls
// to, what the position label reads, and when the idle bars hide.
#include "preview/PendingPosition.h"

#include <QList>
#include <QString>

namespace preview {

// Extensions are compared as stored, without lower-casing, except where a route says so.
struct PreviewDocumentKind {
    bool translatable = false; // the selected-text tools and the Translate button
    bool editable = false;     // the Action button: encodings, the editor, the font
    bool position = false;     // the stored place is restored, and bookmarks are offered
    bool savedPosition = false; // the place is stored on leaving
    bool text = false;         // shown through the text page
    bool image = false;
    bool whitePage = false;    // shown on white whatever the screen's colour
    bool font = false;         // the font screen applies

    static PreviewDocumentKind forExtension(const QString& ext);
};

enum class PreviewToolbarItem { Back, FS, FS1, FS2, Search, Translate, Add, Bookmarks, Lock, Action };

// Left to right; a spacer may stand more than once.
QList<PreviewToolbarItem> previewToolbarItems(const PreviewDocumentKind& kind);

// How a document's file reaches the page.
enum class PreviewLoadRoute {
    FB2,       // turned into a text page
    Palm,      // a Palm database, turned into a page
    Text,      // turned into a text page
    File,      // loaded from its file as it is
    Rendered,  // a saved web page or a document package, rendered into one file first
    Office,    // a word-processing, spreadsheet or presentation document, converted to PDF first
};

struct PreviewLoadPlan {
    PreviewLoadRoute route = PreviewLoadRoute::File;
    bool whiteBackground = false;
};

PreviewLoadPlan previewLoadPlan(const QString& ext);

// The position label: "37.50%".
QString positionPercentText(double offset, double scrollHeight);

// What a finished load makes of the page: its height measured, the pending place consumed.
struct MeasuredPage {
    double scrollHeight = 0;
    double target = 0;           // the offset the page is brought to
    bool sliderVisible = false;  // the page is long enough to offer the slider
    QString percentText;         // empty while there is nothing to scroll
};

// The page is taller than a screen's worth by more than this before the slider is offered.
inline constexpr double kSliderThreshold = 1024;

MeasuredPage measurePage(double scrollHeight, const PendingPosition& pending);

// The idle count of the bars: each tick on top adds one until the count passes 7, and from then
// every tick hides the bars until a double tap or a slider move resets the count.
class IdleBars {
public:
    static constexpr int kTicksBeforeHiding = 7;

    // True when this tick hides the bars; a tick while covered or under a popover does nothing.
    bool tick(bool onTop, bool popoverVisible);
    void reset() { m_timerVal = 0; }
    int count() const { return m_timerVal; }

private:
    int m_timerVal = 0;
};

} // namespace preview
