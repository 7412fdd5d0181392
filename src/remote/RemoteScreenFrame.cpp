/*
 * Builds the common views of a remote browser from top to bottom, themes them, and redraws the
 * table as pictures arrive. A screen makes the frame first, then adds the sort bar and the table
 * to the frame's view at offsets it chooses, and applies the theme once the frame and the sort
 * control exist. The views are sized from the bounds at that moment and follow later changes
 * through their autoresizing masks.
 */
#include "remote/RemoteScreenFrame.h"

#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "core/Notifications.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

namespace remote {

RemoteScreenFrame makeRemoteScreenFrame()
{
    const ui::Size screen = ui::Application::sharedApplication().screenSize();
    const double width = screen.width();
    const double height = screen.height() - ui::Application::statusBarHeight;
    RemoteScreenFrame frame;
    frame.view = new ui::View(ui::RectMake(0, 0, width, height));
    frame.view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    // Added before the other subviews, so the picture lies beneath the toolbar, sort bar and
    // table.
    frame.theme = new ui::ImageView(frame.view->bounds());
    frame.theme->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    frame.view->addSubview(frame.theme);

    frame.toolbar = new ui::Toolbar(ui::RectMake(0, 0, width, kToolbarHeight));
    frame.toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // Leaves 200 points of the toolbar's width for the items beside the title: a 320 point screen
    // gives a label of 120.
    frame.title = new ui::Label(ui::RectMake(0, 0, width - 200, kToolbarHeight));
    frame.title->setTextAlignment(ui::TextAlignment::Center);
    frame.title->setTextColor(Qt::white);
    frame.title->setFont(ui::boldSystemFontOfSize(17));
    frame.title->setAdjustsFontSizeToFitWidth(true);
    frame.view->addSubview(frame.toolbar);
    return frame;
}

ui::SegmentedControl* addSortBar(ui::View& view, double top, const QStringList& titles, int selected)
{
    const double width = view.bounds().width();
    auto* sortBar = new ui::View(ui::RectMake(0, top, width, kSortBarHeight));
    sortBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    sortBar->setBackgroundColor(QColor(0, 0, 0, 60));
    // Inset by 8 points at the sides and 4 above and below, so the control is 28 high in the 36
    // point bar.
    auto* sort = new ui::SegmentedControl(titles, ui::RectMake(8, 4, width - 16, kSortBarHeight - 8));
    sort->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    sort->setSegmentedControlStyle(ui::SegmentedControlStyle::Bar);
    sort->setSelectedSegmentIndex(selected);
    sortBar->addSubview(sort);
    view.addSubview(sortBar);
    return sort;
}

ui::TableView* addRemoteTable(ui::View& view, double top, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate)
{
    const ui::Rect bounds = view.bounds();
    auto* table = new ui::TableView(ui::RectMake(0, top, bounds.width(), bounds.height() - top));
    table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // Lets the theme picture show through behind the rows.
    table->setBackgroundColor(Qt::transparent);
    table->setDataSource(source);
    table->setDelegate(delegate);
    view.addSubview(table);
    return table;
}

void applyRemoteTheme(const RemoteScreenFrame& frame, ui::SegmentedControl& sort, const QStringList& titles)
{
    const auto barStyle = ui::BarStyle(MyStringsExp::getCurrentGoogleThemeBarStyle());
    frame.toolbar->setBarStyle(barStyle);
    frame.theme->setImage(Operations::getCurrentGoogleTheme());
    if (barStyle != ui::BarStyle::Default)
        sort.setTintColor(Qt::darkGray);
    // The titles serve as localisation keys and their positions as segment indexes, so the list
    // must keep the order given to addSortBar.
    for (int i = 0; i < titles.size(); ++i)
        sort.setTitle(foundation::localizedString(titles.at(i)), i);
}

ui::BarButtonItemRef flexibleSpace()
{
    return ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {});
}

PictureReloads::PictureReloads(ui::TableView* table, QObject* parent)
    : QObject(parent)
    , m_table(table)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The table may be destroyed before this object; the QPointer is then null and the tick
        // does nothing.
        if (m_table)
            m_table->reloadData();
    });
    foundation::NotificationCenter::defaultCenter().observe(this, kTableUpdateDataNotification, [this] {
        // A running timer is left to finish, since restarting it at each arrival would put the
        // redraw off for as long as pictures kept coming. Arrivals at 0, 5 and 12 ms share the one
        // reload due at about 16 ms.
        if (!m_timer.isActive())
            m_timer.start();
    });
}

// The observer's callback captures this object, so it must be gone from the centre before the
// timer is destroyed.
PictureReloads::~PictureReloads() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

} // namespace remote
