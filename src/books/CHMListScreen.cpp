/*
 * Fills the rows of the CHM list screens and carries out the two ways off them: back to the reader
 * with a chosen page, or back one screen with nothing chosen.
 */
#include "books/CHMListScreen.h"

#include "books/CHMBrowserController.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

ui::TableViewCell* chmListCell(ui::TableView& table, const QString& identifier, const QString& text)
{
    // A reused cell still carries what its last row left, so accessory, text and colour are set
    // again for new and old cells alike.
    ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, identifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    cell->textLabel()->setText(text);
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    return cell;
}

void returnToReader(CHMBrowserController* browserController, const QString& path)
{
    if (!browserController)
        return;
    // The page loads even when the reader is in no navigation stack; only the pop is skipped then.
    browserController->loadPath(path);
    if (ui::NavigationController* navigation = browserController->navigationController())
        navigation->popToViewController(browserController, false);
}

void popCHMListScreen(ui::ViewController& screen)
{
    if (ui::NavigationController* navigation = screen.navigationController())
        navigation->popViewControllerAnimated(true);
}
