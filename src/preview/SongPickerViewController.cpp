/*
 * Runs the media query once, in the constructor, and serves the resulting list to a table. The row
 * number is the index into that list both ways, from song to cell and from tap to song. A pick and
 * a cancel only call the delegate, so the picker stays up until its presenter acts.
 */
#include "preview/SongPickerViewController.h"

#include "app/ThemedScreen.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

SongPickerViewController::SongPickerViewController(qint64 mediaTypes, const QString& prompt)
    : m_prompt(prompt)
{
    media::MediaQuery query;
    query.addFilterPredicate(media::MediaPropertyPredicate::predicateWithValue(
        QVariant::fromValue(mediaTypes), media::MPMediaItemPropertyMediaType));
    m_songs = query.items();
}

SongPickerViewController::~SongPickerViewController()
{
    // Null when the view was never loaded or the table is already gone. A table that outlives this
    // object must not call back into it.
    if (m_table) {
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
    }
}

void SongPickerViewController::loadView()
{
    ThemedScreen screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); });
    m_table = addScreenTable(*screen.root, this);
    applyTheme(screen, m_prompt);
    screen.back->setTitle(foundation::localizedString("Cancel"));
    setView(screen.root);
}

void SongPickerViewController::cancel()
{
    if (m_delegate)
        m_delegate->mediaPickerDidCancel(*this);
}

ui::TableViewCell* SongPickerViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                           const ui::IndexPath& indexPath)
{
    static const QString identifier = QStringLiteral("SongCell");
    ui::TableViewCell* cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new ui::TableViewCell(ui::TableViewCellStyle::Default, identifier);
    // A reused cell still holds another song's title, so the text is set each time.
    if (indexPath.row < m_songs.size())
        cell->textLabel()->setText(m_songs.at(indexPath.row).title());
    return cell;
}

void SongPickerViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath)
{
    if (m_delegate && indexPath.row < m_songs.size())
        m_delegate->mediaPickerDidPickMediaItems(*this, {m_songs.at(indexPath.row)});
}
