#pragma once
// The cell every row of the device items' actions screens shows: the row's localised title and
// icon, the disclosure mark, and in the "Network" section the account an upload row sends to.
#include <QString>

namespace ui {
class TableView;
class TableViewCell;
} // namespace ui

class Accounts;

// A reused cell of the table, or a new one: "RootFolderCell" for the "Local" section (`local`),
// "NetworkCell" with a detail line for the other. The detail line is "alias:login", the login
// alone when the alias is empty, and empty for a row without an account.
ui::TableViewCell* actionRowCell(ui::TableView& tableView, bool local, const QString& name, const QString& image,
                                 const Accounts* account);
