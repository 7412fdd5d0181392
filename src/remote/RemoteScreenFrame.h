#pragma once
// The frame the remote-service browsers share: a view at the screen's size under the status bar,
// the remote-service theme's picture filling it, the top toolbar with a title label for its
// middle, a bar of sort segments, and the table under them. Each browser puts its own items in
// the toolbar and adds what stands between the toolbar and the sort bar.
#include "platform/ui/BarButtonItem.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QStringList>

namespace ui {
class ImageView;
class Label;
class SegmentedControl;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class Toolbar;
class View;
} // namespace ui

namespace remote {

inline constexpr double kToolbarHeight = 44;
inline constexpr double kSortBarHeight = 36;

struct RemoteScreenFrame {
    ui::View* view = nullptr;
    ui::ImageView* theme = nullptr;
    ui::Toolbar* toolbar = nullptr;
    ui::Label* title = nullptr;
};

// The view, its picture and the toolbar (without items); the title label is the caller's to
// place among the items.
RemoteScreenFrame makeRemoteScreenFrame();
// The sort bar across the view from `top`, its segments titled (in English, as the control
// keeps them until the theme is applied) and `selected` chosen.
ui::SegmentedControl* addSortBar(ui::View& view, double top, const QStringList& titles, int selected);
// The table from `top` to the view's bottom.
ui::TableView* addRemoteTable(ui::View& view, double top, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate);
// The remote-service theme: the toolbar's style, the picture, and the sort control's tint and
// localised titles.
void applyRemoteTheme(const RemoteScreenFrame& frame, ui::SegmentedControl& sort, const QStringList& titles);
ui::BarButtonItemRef flexibleSpace();

// Redraws a table when pictures arrive (kTableUpdateDataNotification): they come one by one,
// hundreds in a row, so the table is drawn again once a frame at most for all that came within
// it. Stops with the table or with this object.
class PictureReloads : public QObject {
public:
    explicit PictureReloads(ui::TableView* table, QObject* parent = nullptr);
    ~PictureReloads() override;

private:
    QPointer<ui::TableView> m_table;
    QTimer m_timer;
};

} // namespace remote
