#pragma once
// What the screens of the remote services share: their theme, their rows' look, and the
// internet check in front of everything that talks to a service.
#include "platform/ui/TableViewCell.h"

#include <QString>

struct ThemedScreen;

namespace hub {

// The remote services' bar style and picture, the title, and the Back button's title.
void applyRemoteServiceTheme(const ThemedScreen& screen, const QString& title);

// A new cell of a services list: a disclosure arrow drawn with the program's own picture.
ui::TableViewCell* makeServiceCell(ui::TableViewCellStyle style, const QString& identifier);
// Title colour and shrinking title of a services row, with its image (none for an empty name).
void showServiceRow(ui::TableViewCell& cell, const QString& title, const QString& image);

// False, after telling the user, when the internet cannot be reached.
bool internetIsReachable();

} // namespace hub
