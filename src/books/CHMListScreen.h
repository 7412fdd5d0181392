#pragma once
// What the contents and index screens of the CHM reader share: the themed frame with its table,
// their plain rows, and the way back to the reader with a chosen page.
#include "app/ThemedScreen.h"

#include <QString>

namespace ui {
class TableView;
class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;
class ViewController;
} // namespace ui

class CHMBrowserController;

struct CHMListScreen {
    ThemedScreen frame;
    QPointer<ui::TableView> tableView;
};

// The frame and its table under the toolbar; `owner` is the table's data source and delegate
// and the target of Back, which pops one screen.
template <typename Owner>
CHMListScreen makeCHMListScreen(Owner* owner)
{
    CHMListScreen screen;
    screen.frame = makeThemedScreen(owner, [owner](ui::BarButtonItem&) { owner->cancel(); });
    screen.tableView = addScreenTable(*screen.frame.root, owner);
    return screen;
}

// A plain row of the identifier showing `text` in the theme's text colour, with no accessory.
ui::TableViewCell* chmListCell(ui::TableView& table, const QString& identifier, const QString& text);

// The reader loads the page and comes back on top, over every list screen at once; no reader
// (it went) leaves the screens as they are.
void returnToReader(CHMBrowserController* browserController, const QString& path);

// Pops `screen`, animated.
void popCHMListScreen(ui::ViewController& screen);
