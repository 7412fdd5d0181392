/*
 * Shows the nearby programs in a table, with a message above them and the address field below, and
 * passes the user's choices to the functions in its Model. reload() copies the nearby list into
 * `rows`, and the table callbacks work from that copy until the next reload. An empty list still
 * gives one row, which explains the state and cannot be selected. A tapped row goes to `pick`,
 * typed text to `pickAddress`, and results come back when the owner calls reload().
 */
#include "platform/peers/PeerPickerScreen.h"

#include "platform/foundation/Localization.h"
#include "platform/peers/ShownText.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

#include <QPointer>

using foundation::localizedString;

namespace peers {

namespace {
constexpr double kWidth = 320;
constexpr double kMessageHeight = 44;
constexpr double kFooterHeight = 150;
constexpr double kMessageRowHeight = 72;
} // namespace

struct PeerPickerScreen::Private {
    Model model;
    // The snapshot behind the table: row numbers refer to this list and not to the model, which
    // may have changed since.
    QList<NearbyPeer> rows;
    QPointer<ui::TableView> table;
    QPointer<ui::Label> messageLabel;
    QPointer<ui::TextField> addressField;
    QPointer<ui::Label> ownAddressLabel;
};

PeerPickerScreen::PeerPickerScreen(Model model)
    : d(std::make_unique<Private>())
{
    d->model = std::move(model);
}

PeerPickerScreen::~PeerPickerScreen()
{
    // The views may outlive this controller or be gone already; the ones left must not keep a
    // plain pointer to it.
    if (d->table) {
        d->table->setDataSource(nullptr);
        d->table->setDelegate(nullptr);
    }
    if (d->addressField)
        d->addressField->setDelegate(nullptr);
}

ui::TextField* PeerPickerScreen::addressField() const { return d->addressField; }

void PeerPickerScreen::loadView()
{
    auto* root = new ui::View(ui::RectMake(0, 0, kWidth, 416));
    root->setBackgroundColor(QColor(0xd8, 0xdc, 0xe3));
    d->table = new ui::TableView(root->bounds(), ui::TableViewStyle::Grouped);
    d->table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    d->table->setBackgroundColor(Qt::transparent);

    auto* header = new ui::View(ui::RectMake(0, 0, kWidth, kMessageHeight));
    d->messageLabel = new ui::Label(ui::RectMake(20, 6, kWidth - 40, kMessageHeight - 6));
    d->messageLabel->setNumberOfLines(2);
    d->messageLabel->setBackgroundColor(Qt::transparent);
    d->messageLabel->setTextColor(QColor(0x8b, 0x1a, 0x1a));
    d->messageLabel->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    header->addSubview(d->messageLabel);
    d->table->setTableHeaderView(header);

    auto* footer = new ui::View(ui::RectMake(0, 0, kWidth, kFooterHeight));
    auto* prompt = new ui::Label(ui::RectMake(20, 4, kWidth - 40, 20));
    prompt->setBackgroundColor(Qt::transparent);
    prompt->setText(localizedString("Connect by address"));
    footer->addSubview(prompt);
    // The field spans 20 to 220 and the button 228 to 300, which leaves a gap of 8 and a right
    // margin of 20. A change to one width has to be matched in the other.
    d->addressField = new ui::TextField(ui::RectMake(20, 28, kWidth - 120, 31));
    d->addressField->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    d->addressField->setPlaceholder(localizedString("host:port"));
    d->addressField->setKeyboardType(ui::KeyboardType::URL);
    d->addressField->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    d->addressField->setAutocorrectionType(ui::TextAutocorrectionType::No);
    d->addressField->setReturnKeyType(ui::ReturnKeyType::Go);
    d->addressField->setDelegate(this);
    footer->addSubview(d->addressField);
    auto* connectButton = new ui::Button(ui::ButtonType::RoundedRect, ui::RectMake(kWidth - 92, 28, 72, 31));
    connectButton->setTitle(localizedString("Connect"), ui::ControlStateNormal);
    connectButton->addTarget(this, [this](ui::Control&) { connectTyped(); }, ui::ControlEventTouchUpInside);
    footer->addSubview(connectButton);
    // Ends at 66 + 72 = 138, within the footer's 150; three lines leave room for the instruction
    // and the address beneath it.
    d->ownAddressLabel = new ui::Label(ui::RectMake(20, 66, kWidth - 40, 72));
    d->ownAddressLabel->setNumberOfLines(3);
    d->ownAddressLabel->setBackgroundColor(Qt::transparent);
    footer->addSubview(d->ownAddressLabel);
    d->table->setTableFooterView(footer);

    d->table->setDataSource(this);
    d->table->setDelegate(this);
    root->addSubview(d->table);
    setView(root);
}

void PeerPickerScreen::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    navigationItem()->setTitle(localizedString("Programs Nearby"));
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withSystemItem(
        ui::BarButtonSystemItem::Cancel, this, [this](ui::BarButtonItem&) {
            if (d->model.cancel)
                d->model.cancel();
        }));
    // The labels are still empty at this point; this first reload also picks up a message set
    // before the view existed.
    reload();
}

void PeerPickerScreen::reload()
{
    // The labels and the table are created in loadView(), so an earlier call has nothing to fill
    // and returns.
    if (!isViewLoaded())
        return;
    // `nearby`, `message` and `ownAddress` are called without a check, and so is
    // `discoveryProblem` for an empty list: an unset std::function would throw. The rows are
    // replaced before reloadData(), so the table counts and draws from the same list.
    d->rows = d->model.nearby();
    d->messageLabel->setText(d->model.message());
    const QString own = d->model.ownAddress();
    d->ownAddressLabel->setText(own.isEmpty() ? QString()
                                              : localizedString("On the other side, type this program's address:\n%1").arg(own));
    d->table->reloadData();
}

int PeerPickerScreen::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    // With 0 programs the table gets 1 row, with 3 it gets 3. Row 0 is therefore not always an
    // index into `rows`, and the other callbacks have to check for that.
    return std::max<int>(1, int(d->rows.size())); // a row of its own says why the list is empty
}

// The daemon's reason can be long: its row has room for three lines of it.
double PeerPickerScreen::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&)
{
    return d->rows.isEmpty() ? kMessageRowHeight : ui::TableViewAutomaticDimension;
}

ui::TableViewCell* PeerPickerScreen::tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // A new cell is made for each request, so the grey, unselectable look of the explaining row
    // cannot carry over to a program's row.
    auto* cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, QStringLiteral("PeerCell"));
    if (d->rows.isEmpty()) {
        const QString problem = d->model.discoveryProblem();
        cell->textLabel()->setText(problem.isEmpty() ? localizedString("Looking for programs nearby…")
                                                     : localizedString("Programs nearby cannot be listed: %1. Connect by address.")
                                                           .arg(problem));
        cell->textLabel()->setNumberOfLines(3);
        cell->textLabel()->setFont(ui::systemFontOfSize(15));
        cell->textLabel()->setTextColor(Qt::darkGray);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        return cell;
    }
    // The name comes from another machine, so it goes through shownText() for display; `pick`
    // still receives the entry unchanged.
    cell->textLabel()->setText(shownText(d->rows.at(indexPath.row).name)); // as each program named itself
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

QString PeerPickerScreen::tableViewTitleForHeaderInSection(ui::TableView&, int)
{
    return localizedString("Tap one to connect");
}

QString PeerPickerScreen::tableViewTitleForFooterInSection(ui::TableView&, int) { return QString(); }

std::optional<ui::IndexPath> PeerPickerScreen::tableViewWillSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    // Returning no path refuses the selection, which keeps the explaining row from acting as a
    // program.
    if (d->rows.isEmpty())
        return std::nullopt;
    return indexPath;
}

void PeerPickerScreen::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    // Guards the lookup below when the row has no program behind it, as with an empty list.
    if (indexPath.row >= d->rows.size() || !d->model.pick)
        return;
    // A copy is needed, not a reference: the controller's `pick` sets a message, which calls
    // reload() and replaces `rows` while the call is still running.
    const NearbyPeer peer = d->rows.at(indexPath.row); // picking reloads the rows
    d->model.pick(peer);
}

bool PeerPickerScreen::textFieldShouldReturn(ui::TextField&)
{
    // The keyboard's Go key takes the same path as the Connect button.
    connectTyped();
    return true;
}

void PeerPickerScreen::connectTyped()
{
    // The text is passed on as typed; parsing it and reporting a mistake is the owner's part. The
    // field is not cleared, so the user can correct an address and try again.
    if (d->model.pickAddress)
        d->model.pickAddress(d->addressField->text());
}

} // namespace peers
