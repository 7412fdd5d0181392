/*
 * Builds table rows by taking a cell from the table's reuse queue and making one only when the
 * queue has none to give. The content is set again on every call, because a reused cell still
 * carries what its last row showed.
 */
#include "remote/RemoteRowCells.h"

#include "core/ImageResources.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace {

const QString kBackCell = QStringLiteral("BackCell");

} // namespace

ui::TableViewCell* upRowCell(ui::TableView& tableView)
{
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kBackCell);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, kBackCell);
    cell->textLabel()->setText(QStringLiteral(".."));
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("Back")));
    cell->setAccessoryView(nullptr);
    return cell;
}

DropBoxTableViewCell* entryRowCell(ui::TableView& tableView, const QString& identifier, QObject* owner,
                                   const remote::Entry& entry, const remote::Backend& backend)
{
    // The cast also gives null for a queued cell of another class, so that case loads a new one
    // too.
    auto* cell = qobject_cast<DropBoxTableViewCell*>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = DropBoxTableViewCell::loadFromNib(owner, identifier);
    cell->setEntry(entry, backend);
    return cell;
}
