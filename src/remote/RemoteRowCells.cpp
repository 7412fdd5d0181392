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
    auto* cell = qobject_cast<DropBoxTableViewCell*>(tableView.dequeueReusableCellWithIdentifier(identifier));
    if (!cell)
        cell = DropBoxTableViewCell::loadFromNib(owner, identifier);
    const QColor textColour = UIColor_HSVAdditions::getCurrentGoogleThemeTextColor();
    cell->labelName()->setText(entry.displayName());
    cell->labelName()->setTextColor(textColour);
    cell->m_lbSize()->setTextColor(textColour);
    const QColor secondColour = UIColor_HSVAdditions::getCurrentGoogleThemeText1Color();
    cell->m_lbCreatedDate()->setText(backend.dateText(entry));
    cell->m_lbCreatedDate()->setTextColor(secondColour);
    cell->m_lbExt()->setText(backend.modeText(entry));
    cell->m_lbExt()->setTextColor(secondColour);
    if (entry.isFolder()) {
        cell->labelName()->setFont(ui::boldSystemFontOfSize(18));
        cell->m_lbSize()->setText(QString());
        cell->m_docTypeImg()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("folder")),
                                       ui::ControlStateNormal);
    }
    return cell;
}
