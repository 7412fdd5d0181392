#pragma once
// The rows every remote-folder list shows alike, browser and folder picker: the ".." row and
// the cell of a listed entry, dressed in the remote-service theme. Each screen adds what is its
// own (a file's size and icon, the check button's image, an accessory).
#include "remote/DropBoxTableViewCell.h"
#include "remote/RemoteBackend.h"

namespace ui {
class TableView;
}

// A plain cell reused by "BackCell": the text "..", the theme's first text colour, the image
// "Back" and no accessory.
ui::TableViewCell* upRowCell(ui::TableView& tableView);

// The cell of an entry, reused by `identifier` or loaded from "DropBoxTableViewCell" with
// `owner`, showing the entry (DropBoxTableViewCell::setEntry; `backend` words the date and
// the mode).
DropBoxTableViewCell* entryRowCell(ui::TableView& tableView, const QString& identifier, QObject* owner,
                                   const remote::Entry& entry, const remote::Backend& backend);
