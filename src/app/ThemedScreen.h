#pragma once
// The frame the library's small screens share: the theme's picture behind everything, a
// toolbar along the top with "Back" at its left, and the screen's title over the toolbar.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Geometry.h"

#include <QList>
#include <QPointer>

namespace ui {
class ImageView;
class Label;
class ScrollView;
class TextField;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class TextFieldDelegate;
class Toolbar;
class View;
} // namespace ui

struct ThemedScreen {
    QPointer<ui::View> root;
    QPointer<ui::ImageView> theme;
    QPointer<ui::Toolbar> toolbar;
    ui::BarButtonItemRef back;
    QPointer<ui::Label> title;
};

// Builds the frame at the size of the application frame. `right`, when given, stands at the
// toolbar's right end. The root is not yet the controller's: the caller adds its own views
// and then sets it.
ThemedScreen makeThemedScreen(QObject* owner, ui::BarButtonItem::Action back, ui::BarButtonItemRef right = {});

// The current theme's bar style and picture, the screen's title and the back button's title.
void applyTheme(const ThemedScreen& screen, const QString& title);
// The same from the remote-service theme, for the screens that dress as the services' browsers.
void applyGoogleTheme(const ThemedScreen& screen, const QString& title);

// The one-line field the folder screens take a name in, under the toolbar.
ui::TextField* addNameField(ui::View& root, ui::TextFieldDelegate* delegate);

// The four fields of an account form (alias, login, masked password, address), one under the
// other in a scroll view that fills the screen under the toolbar; `delegate` is theirs. A form
// for a service with a port adds a fifth field for it under the address.
struct AccountFormFields {
    QPointer<ui::ScrollView> scroll;
    QPointer<ui::TextField> alias, login, password, address, port;
    // Those of the fields that still exist.
    QList<ui::TextField*> fields() const;
};
AccountFormFields addAccountFormFields(ui::View& root, ui::TextFieldDelegate* delegate);
void addAccountPortField(AccountFormFields& form, ui::TextFieldDelegate* delegate);

// The plain table that fills the screen under the toolbar, over the theme's picture; `owner`
// is its data source and delegate.
ui::TableView* addScreenTable(ui::View& root, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate);
template <typename Owner>
ui::TableView* addScreenTable(ui::View& root, Owner* owner)
{
    return addScreenTable(root, static_cast<ui::TableViewDataSource*>(owner), static_cast<ui::TableViewDelegate*>(owner));
}

// The head of the screens that show one document or remote entry, under the toolbar: its
// picture at the left and, beside it, the name field over the size and the date lines.
struct DocumentHeader {
    QPointer<ui::ImageView> picture;
    QPointer<ui::TextField> name;
    QPointer<ui::Label> size;
    QPointer<ui::Label> date;
    // Where the header ends, in the root's points from its top.
    double bottom = 0;
};
DocumentHeader addDocumentHeader(ui::View& root, ui::TextFieldDelegate* delegate);

// A line of text as the header draws them: 14 points, transparent, as wide as the screen lets it.
ui::Label* addHeaderLabel(ui::View& root, const ui::Rect& frame);

// The grouped table of such a screen, from `top` to the root's bottom, over the theme's picture.
ui::TableView* addDetailsTable(ui::View& root, double top, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate);
template <typename Owner>
ui::TableView* addDetailsTable(ui::View& root, double top, Owner* owner)
{
    return addDetailsTable(root, top, static_cast<ui::TableViewDataSource*>(owner), static_cast<ui::TableViewDelegate*>(owner));
}
