/*
 * Lists the albums of a given feed in a themed table and writes the id of the tapped one into a
 * photo entry that the opener still holds. loadView builds the bar buttons, the screen and the
 * table, and viewDidLoad themes them and loads the rows from the feed set before. Cells and taps
 * both find their album through albumAt, so they agree on what a row stands for. The photo is held
 * weakly and locked at each use. Saving, cancelling and choosing end in the same closing call.
 */
#include "photos/PicasaMoveToAlbumViewController.h"

#include "app/ThemedScreen.h"
#include "core/ImageResources.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"
#include "remote/RemoteNavigation.h"

using clients::PicasaEntry;
using foundation::localizedString;

namespace {

const QString kCellIdentifier = QStringLiteral("RootFolderCell");

} // namespace

struct PicasaMoveToAlbumViewController::Views {
    ThemedScreen screen;
    ui::BarButtonItemRef save;
    QPointer<ui::TableView> tableView;
};

PicasaMoveToAlbumViewController::PicasaMoveToAlbumViewController()
    : m_views(std::make_unique<Views>())
{
}

// The table has this object as data source and delegate, so both are cleared while the object
// still exists. The pointer is null when the view was not loaded or the table is gone already.
PicasaMoveToAlbumViewController::~PicasaMoveToAlbumViewController()
{
    if (m_views->tableView) {
        m_views->tableView->setDataSource(nullptr);
        m_views->tableView->setDelegate(nullptr);
    }
}

ui::TableView* PicasaMoveToAlbumViewController::tableView() const { return m_views->tableView; }
ui::ImageView* PicasaMoveToAlbumViewController::miv_theme() const { return m_views->screen.theme; }
ui::Label* PicasaMoveToAlbumViewController::lbTitle() const { return m_views->screen.title; }
ui::BarButtonItemRef PicasaMoveToAlbumViewController::mbBarButtonBack() const { return m_views->screen.back; }
ui::Toolbar* PicasaMoveToAlbumViewController::m_topToolBar() const { return m_views->screen.toolbar; }
ui::BarButtonItemRef PicasaMoveToAlbumViewController::saveButton() const { return m_views->save; }

void PicasaMoveToAlbumViewController::loadView()
{
    Views& v = *m_views;
    v.save = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Save, this, [this](ui::BarButtonItem&) { save(); });
    v.screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); }, v.save);
    v.tableView = addScreenTable(*v.screen.root, this);
    setView(v.screen.root);
}

void PicasaMoveToAlbumViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyGoogleTheme(m_views->screen, localizedString(QStringLiteral("Move To Album")));
    m_views->tableView->reloadData();
}

// Gives a pointer into the feed held here, good until the feed is set again. Without a feed, or
// with a row outside it, the answer is null: with 3 albums, rows 0 to 2 give an entry and row 3
// gives null.
const PicasaEntry* PicasaMoveToAlbumViewController::albumAt(int row) const
{
    if (!m_userAlbumFeed || row < 0 || row >= m_userAlbumFeed->entries.size())
        return nullptr;
    return &m_userAlbumFeed->entries.at(row);
}

int PicasaMoveToAlbumViewController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return m_userAlbumFeed ? int(m_userAlbumFeed->entries.size()) : 0;
}

ui::TableViewCell* PicasaMoveToAlbumViewController::tableViewCellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath)
{
    ui::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, kCellIdentifier);
        // Set once for a new cell, as the picture is the same for each row and a reused cell keeps
        // it.
        cell->imageView()->setImage(Operations::iphoneIpadImageNamed(QStringLiteral("PhotoAlbum")));
    }
    const PicasaEntry* album = albumAt(indexPath.row);
    const std::shared_ptr<PicasaEntry> photo = m_photo.lock();
    cell->textLabel()->setText(album ? album->title : QString());
    cell->textLabel()->setTextColor(UIColor_HSVAdditions::getCurrentGoogleThemeTextColor());
    // A photo that is gone marks no row. The accessory is set both ways, or a reused cell could
    // carry the check mark of its former row.
    const bool current = album && photo && album->gphotoId == photo->albumId;
    cell->setAccessoryType(current ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
    return cell;
}

void PicasaMoveToAlbumViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tableView,
                                                                      const ui::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    const PicasaEntry* album = albumAt(indexPath.row);
    if (!album)
        return;
    // The lock keeps the entry alive during the write, which lands in the opener's own entry.
    if (const std::shared_ptr<PicasaEntry> photo = m_photo.lock())
        photo->albumId = album->gphotoId;
    remote::closeIfOnTop(*this);
}

void PicasaMoveToAlbumViewController::save() { remote::closeIfOnTop(*this); }

void PicasaMoveToAlbumViewController::cancel() { remote::closeIfOnTop(*this); }
