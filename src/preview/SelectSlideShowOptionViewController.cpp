/*
 * Lets the user pick a transition and an optional song, then reports to a delegate whether the
 * slideshow should start. loadView builds a music switch, a table and a start button; viewDidLoad
 * fills them from the stored settings. The switch is shared state: it decides whether the song
 * section has a row, whether a tap opens the song picker and whether the song reaches the
 * delegate. The switch and the song are saved as soon as they change, so leaving with back does
 * not undo them.
 */
#include "preview/SelectSlideShowOptionViewController.h"

#include "app/ThemedScreen.h"
#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "core/SettingsKeysPreview.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Toolbar.h"

namespace {

// The picker's prompt goes by a key rather than by its English words: a string table that has
// the key gives its text, and without one the English words stand in for the key.
QString songsPrompt()
{
    const QString key = QStringLiteral("AddSongsPrompt");
    const QString prompt = foundation::localizedString(key);
    return prompt != key ? prompt : foundation::localizedString(QStringLiteral("Choose a Song"));
}

constexpr int kSongSection = 0;
constexpr int kTransitionSection = 1;

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standardUserDefaults(); }

// The stored song, if the music library still has it; the default 0 names none.
std::optional<media::MediaItem> storedSong()
{
    const quint64 id = defaults().unsignedLongLongForKey(SettingsKeys::CurrentMusicItem);
    if (id == 0)
        return std::nullopt;
    // Only the persistent ID is stored, so the song is looked up afresh. One that has left the
    // library gives an empty result, and the screen then starts without a song.
    media::MediaQuery query;
    query.addFilterPredicate(
        media::MediaPropertyPredicate::predicateWithValue(QVariant::fromValue(id), media::MPMediaItemPropertyPersistentID));
    const QList<media::MediaItem> found = query.items();
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

} // namespace

struct SelectSlideShowOptionViewController::Private {
    // A plain pointer that does not clear itself: the delegate must outlive its use here or be
    // reset through setDelegate.
    SelectSlideShowOptionDelegate* delegate = nullptr;
    // Kept while the switch is off, so switching music back on shows the same song again.
    std::optional<media::MediaItem> song;
    ThemedScreen screen;
    QPointer<ui::TableView> table;
    QPointer<ui::Label> lbPlayMusic;
    QPointer<ui::Switch> swPlayMusic;
    QPointer<ui::Button> btnSlideshow;
};

SelectSlideShowOptionViewController::SelectSlideShowOptionViewController()
    : d(std::make_unique<Private>())
{
}

SelectSlideShowOptionViewController::~SelectSlideShowOptionViewController()
{
    // The table holds this object as data source and delegate; detaching it first keeps it from
    // calling back into a controller that is being destroyed.
    if (d->table) {
        d->table->setDataSource(nullptr);
        d->table->setDelegate(nullptr);
    }
}

const QStringList& SelectSlideShowOptionViewController::transitionLabels()
{
    // The position in this list is the value of the setting: row 0 is Fade, row 2 is Move In From
    // Left, row 13 is Random. Reordering or inserting entries would change what an already stored
    // number selects. The texts also serve as localization keys.
    static const QStringList labels{
        QStringLiteral("Fade"),
        QStringLiteral("Move In From Right"),
        QStringLiteral("Move In From Left"),
        QStringLiteral("Move In From Top"),
        QStringLiteral("Move In From Bottom"),
        QStringLiteral("Push From Right"),
        QStringLiteral("Push From Left"),
        QStringLiteral("Push From Top"),
        QStringLiteral("Push From Bottom"),
        QStringLiteral("Reveal From Right"),
        QStringLiteral("Reveal From Left"),
        QStringLiteral("Reveal From Top"),
        QStringLiteral("Reveal From Bottom"),
        QStringLiteral("Random"),
    };
    return labels;
}

void SelectSlideShowOptionViewController::setDelegate(SelectSlideShowOptionDelegate* delegate) { d->delegate = delegate; }
std::optional<media::MediaItem> SelectSlideShowOptionViewController::mMediaItem() const { return d->song; }
ui::TableView* SelectSlideShowOptionViewController::tableView() const { return d->table; }
ui::Switch* SelectSlideShowOptionViewController::swPlayMusic() const { return d->swPlayMusic; }
ui::Button* SelectSlideShowOptionViewController::btnSlideshow() const { return d->btnSlideshow; }

void SelectSlideShowOptionViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { back(); });
    ui::View& root = *d->screen.root;
    const double width = root.frame().width();
    const double height = root.frame().height();

    // With a width of 320 the label ends at 210 and the switch runs from 220 to 300, leaving a
    // margin of 20.
    d->lbPlayMusic = new ui::Label(ui::RectMake(20, 56, width - 130, 31));
    root.addSubview(d->lbPlayMusic);
    d->swPlayMusic = new ui::Switch(ui::RectMake(width - 100, 56, 80, 31));
    d->swPlayMusic->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    d->swPlayMusic->addTarget(this, [this](ui::Control&) { toggleMusic(); }, ui::ControlEventValueChanged);
    root.addSubview(d->swPlayMusic);

    // The 60 kept free at the bottom holds the button: at a height of 480 the table spans 96 to
    // 420 and the button 428 to 468. The switch is created before the table because the row count
    // reads it.
    d->table = new ui::TableView(ui::RectMake(0, 96, width, height - 96 - 60), ui::TableViewStyle::Grouped);
    d->table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    d->table->setBackgroundColor(Qt::transparent);
    d->table->setDataSource(this);
    d->table->setDelegate(this);
    root.addSubview(d->table);

    d->btnSlideshow = new ui::Button(ui::ButtonType::RoundedRect, ui::RectMake(20, height - 52, width - 40, 40));
    d->btnSlideshow->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    d->btnSlideshow->addTarget(this, [this](ui::Control&) { startSlideshow(); }, ui::ControlEventTouchUpInside);
    root.addSubview(d->btnSlideshow);
    setView(&root);
}

void SelectSlideShowOptionViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Slideshow Options"));
    d->lbPlayMusic->setText(foundation::localizedString("Play Music"));
    d->btnSlideshow->setTitle(foundation::localizedString("Start Slideshow"), ui::ControlStateNormal);
    // Set the switch and the song before the reload, since the row count comes from the one and
    // the song row's title from the other.
    d->swPlayMusic->setOn(defaults().boolForKey(SettingsKeys::IsCurrentMusicEnabled));
    d->song = storedSong();
    d->table->reloadData();
}

void SelectSlideShowOptionViewController::back()
{
    // Reports only that no slideshow was asked for; this class does not close the screen itself,
    // but leaves that to the delegate.
    if (d->delegate)
        d->delegate->slideShowOptionDone(false, std::nullopt);
}

void SelectSlideShowOptionViewController::startSlideshow()
{
    if (!d->delegate)
        return;
    // The delegate can get no song even with music on, namely when none was stored or found.
    const bool music = d->swPlayMusic && d->swPlayMusic->isOn();
    d->delegate->slideShowOptionDone(true, music ? d->song : std::nullopt);
}

void SelectSlideShowOptionViewController::toggleMusic()
{
    const bool on = d->swPlayMusic->isOn();
    const QList<ui::IndexPath> songRow{ui::indexPathForRow(0, kSongSection)};
    // The table counts its rows from the switch, which has already changed.
    d->table->beginUpdates();
    // The inserted or deleted row has to match the change in the section's count, from 0 to 1 or
    // from 1 to 0, or the table's update would be inconsistent.
    if (on)
        d->table->insertRowsAtIndexPaths(songRow, ui::TableViewRowAnimation::Fade);
    else
        d->table->deleteRowsAtIndexPaths(songRow, ui::TableViewRowAnimation::Fade);
    d->table->endUpdates();
    defaults().setBool(on, SettingsKeys::IsCurrentMusicEnabled);
}

int SelectSlideShowOptionViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section)
{
    if (section == kSongSection)
        return d->swPlayMusic && d->swPlayMusic->isOn() ? 1 : 0;
    return int(transitionLabels().size());
}

QString SelectSlideShowOptionViewController::tableViewTitleForHeaderInSection(ui::TableView&, int section)
{
    return section == kTransitionSection ? foundation::localizedString("Transition") : QString();
}

ui::TableViewCell* SelectSlideShowOptionViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                       const ui::IndexPath& indexPath)
{
    const bool songRow = indexPath.section == kSongSection;
    // Separate identifiers keep a reused transition cell, with its check image, from turning up as
    // the song row, which shows the disclosure arrow.
    const QString identifier = songRow ? QStringLiteral("MusicCell") : QStringLiteral("TransitionCell");
    ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, identifier);
        cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    if (songRow) {
        // With music on but no song chosen the row stays, with an empty title, so that it can be
        // tapped to pick one.
        cell->textLabel()->setText(d->song ? d->song->title() : QString());
        return cell;
    }
    cell->textLabel()->setText(foundation::localizedString(transitionLabels().value(indexPath.row)));
    const bool checked = defaults().integerForKey(SettingsKeys::CurrentTransition) == indexPath.row;
    // The image is replaced on every pass because a reused cell may carry the mark of another row.
    // A stored value of 2 checks only the third row.
    cell->setAccessoryView(new ui::ImageView(
        Operations::iphoneIpadImageNamed(checked ? QStringLiteral("checked") : QStringLiteral("unchecked"))));
    return cell;
}

void SelectSlideShowOptionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table,
                                                                           const ui::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == kTransitionSection) {
        MyStringsExp::setCurrentTransition(indexPath.row);
        // Reloading redraws both the row that loses its check mark and the one that gains it.
        table.reloadData();
        return;
    }
    // The song row may still be fading out after the switch went off; a tap on it then opens
    // nothing.
    if (!d->swPlayMusic->isOn())
        return;
    auto* picker = new SongPickerViewController(media::MPMediaTypeAnyAudio, songsPrompt());
    picker->setDelegate(this);
    presentModalViewController(picker, true);
}

void SelectSlideShowOptionViewController::mediaPickerDidPickMediaItems(SongPickerViewController&,
                                                                       const QList<media::MediaItem>& items)
{
    dismissModalViewControllerAnimated(true);
    // An empty pick closes the picker but keeps the earlier song and its stored ID.
    if (items.isEmpty())
        return;
    // Only the first item is used, however many were picked. Its ID is what storedSong looks up
    // the next time the screen loads.
    d->song = items.first();
    defaults().setUnsignedLongLong(d->song->persistentID(), SettingsKeys::CurrentMusicItem);
    d->table->reloadData();
}

void SelectSlideShowOptionViewController::mediaPickerDidCancel(SongPickerViewController&)
{
    dismissModalViewControllerAnimated(true);
}
