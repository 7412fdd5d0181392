/*
 * Builds the views that small screens are made of and hangs them on one root view.
 * makeThemedScreen makes the background, toolbar and title and returns pointers to them;
 * applyTheme or applyGoogleTheme then supplies the picture, the bar style and the title text. The
 * add functions put fields, tables or a document's head on that root afterwards, so that these
 * stand over the picture. Sizes are worked out once, from the view's size at the time of the call,
 * and the autoresizing masks carry later changes.
 */
#include "app/ThemedScreen.h"

#include "app/UIImageOperations.h"
#include "core/MyStringsExpThemes.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

ThemedScreen makeThemedScreen(QObject* owner, ui::BarButtonItem::Action back, ui::BarButtonItemRef right)
{
    const ui::Rect frame = ui::Screen::mainScreen().applicationFrame();
    ThemedScreen screen;
    auto* root = new ui::View(frame);
    root->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    // Placed in the root's own coordinates, so it starts at 0, 0 whatever the origin of the
    // application frame. Added first, it stays behind the views added later.
    auto* theme = new ui::ImageView(ui::RectMake(0, 0, frame.width(), frame.height()));
    theme->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    root->addSubview(theme);

    auto* toolbar = new ui::Toolbar(ui::RectMake(0, 0, frame.width(), 44));
    toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // `owner` goes with the action as its context. The item is kept in the result as well, because
    // dressScreen sets its title again.
    screen.back = ui::BarButtonItem::withTitle(foundation::localizedString("Back"), ui::BarButtonItemStyle::Bordered, owner,
                                               std::move(back));
    // Items without a flexible space stand centred, so even a lone Back needs one to keep left.
    QList<ui::BarButtonItemRef> items{screen.back,
                                      ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::FlexibleSpace, nullptr, {})};
    if (right)
        items.append(std::move(right));
    toolbar->setItems(items);
    root->addSubview(toolbar);

    // Keeps 80 points free at either side for the buttons: on a frame 320 wide the title runs from
    // 80 to 240. A longer text shrinks to fit instead of running under them.
    auto* title = new ui::Label(ui::RectMake(80, 0, frame.width() - 160, 44));
    title->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setFont(ui::boldSystemFontOfSize(17));
    title->setTextColor(Qt::white);
    title->setAdjustsFontSizeToFitWidth(true);
    // The label lies over the toolbar, so it must let touches through to the bar.
    title->setUserInteractionEnabled(false);
    root->addSubview(title);

    // The pointers in the result are QPointers: they don't keep the views alive, and they turn
    // null when a view is destroyed.
    screen.root = root;
    screen.theme = theme;
    screen.toolbar = toolbar;
    screen.title = title;
    return screen;
}

namespace {

// The common part of applyTheme and applyGoogleTheme, which differ just in where the bar style and
// the picture come from. It needs a frame from makeThemedScreen whose views still exist.
void dressScreen(const ThemedScreen& screen, const QString& title, int barStyle, const graphics::Image& picture)
{
    screen.toolbar->setBarStyle(ui::BarStyle(barStyle));
    screen.theme->setImage(picture);
    screen.title->setText(title);
    screen.back->setTitle(foundation::localizedString("Back"));
}

} // namespace

// The settings are read at the moment of the call, so a screen that is already up shows a newly
// chosen theme once this runs again.
void applyTheme(const ThemedScreen& screen, const QString& title)
{
    dressScreen(screen, title, MyStringsExp::getCurrentThemeBarStyle(), Operations::getCurrentTheme());
}

void applyGoogleTheme(const ThemedScreen& screen, const QString& title)
{
    dressScreen(screen, title, MyStringsExp::getCurrentGoogleThemeBarStyle(), Operations::getCurrentGoogleTheme());
}

// Stands 20 points below the toolbar (44 + 20 = 64) and 20 points in from both sides: 280 wide on
// a root of 320.
ui::TextField* addNameField(ui::View& root, ui::TextFieldDelegate* delegate)
{
    auto* field = new ui::TextField(ui::RectMake(20, 64, root.frame().width() - 40, 31));
    field->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    field->setClearButtonMode(ui::TextFieldViewMode::WhileEditing);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    // Names begin their words with capitals, whereas addFormField turns this off for logins and
    // addresses.
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::Words);
    field->setDelegate(delegate);
    root.addSubview(field);
    return field;
}

namespace {

// `index` is the field's slot, counted from 0 at 44 points a slot: slot 0 starts at 20 and slot 4
// at 20 + 4 * 44 = 196, inside the scroll view and not the screen. At 31 points high, the fields
// have gaps of 13.
ui::TextField* addFormField(ui::View& parent, int index, bool secure, ui::TextFieldDelegate* delegate)
{
    auto* field = new ui::TextField(ui::RectMake(20, 20 + index * 44, parent.frame().width() - 40, 31));
    field->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    field->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    // A login, a password or an address must stay exactly as typed, so neither capitals nor
    // corrections are put in.
    field->setAutocapitalizationType(ui::TextAutocapitalizationType::None);
    field->setAutocorrectionType(ui::TextAutocorrectionType::No);
    field->setSecureTextEntry(secure);
    field->setReturnKeyType(ui::ReturnKeyType::Done);
    field->setDelegate(delegate);
    parent.addSubview(field);
    return field;
}

// A table from `top` to the root's bottom, over the theme's picture.
ui::TableView* addTable(ui::View& root, double top, ui::TableViewStyle style, ui::TableViewDataSource* source,
                        ui::TableViewDelegate* delegate)
{
    const ui::Rect frame = root.frame();
    // The height is what remains under `top`: a root 460 high with `top` at 44 gives a table of
    // 416.
    auto* table = new ui::TableView(ui::RectMake(0, top, frame.width(), frame.height() - top), style);
    table->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    // The theme's image view lies behind the table and would be covered by an opaque background.
    table->setBackgroundColor(Qt::transparent);
    table->setDataSource(source);
    table->setDelegate(delegate);
    root.addSubview(table);
    return table;
}

} // namespace

// Gives the fields from top to bottom. A form without a port leaves `port` null, so its list has
// four entries; a destroyed field drops out in the same way.
QList<ui::TextField*> AccountFormFields::fields() const
{
    QList<ui::TextField*> present;
    for (ui::TextField* field : {alias.data(), login.data(), password.data(), address.data(), port.data()})
        if (field)
            present << field;
    return present;
}

AccountFormFields addAccountFormFields(ui::View& root, ui::TextFieldDelegate* delegate)
{
    const ui::Rect frame = root.frame();
    AccountFormFields form;
    form.scroll = new ui::ScrollView(ui::RectMake(0, 44, frame.width(), frame.height() - 44));
    form.scroll->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    form.scroll->setBackgroundColor(Qt::transparent);
    root.addSubview(form.scroll);
    form.alias = addFormField(*form.scroll, 0, false, delegate);
    form.login = addFormField(*form.scroll, 1, false, delegate);
    form.password = addFormField(*form.scroll, 2, true, delegate);
    form.address = addFormField(*form.scroll, 3, false, delegate);
    form.address->setKeyboardType(ui::KeyboardType::URL);
    return form;
}

// Takes slot 4, the one after the address, in the scroll view that addAccountFormFields made, so
// that must have run first. Call it once a form: a second call would lay another field over the
// first.
void addAccountPortField(AccountFormFields& form, ui::TextFieldDelegate* delegate)
{
    form.port = addFormField(*form.scroll, 4, false, delegate);
    form.port->setKeyboardType(ui::KeyboardType::NumberPad);
}

ui::TableView* addScreenTable(ui::View& root, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate)
{
    return addTable(root, 44, ui::TableViewStyle::Plain, source, delegate);
}

// With the top at 54, the picture covers 54 to 134, the name 54 to 85, the size 92 to 112 and the
// date 112 to 132. The texts start at 100; on a root 320 wide they are 320 - 100 - 10 = 210 wide.
DocumentHeader addDocumentHeader(ui::View& root, ui::TextFieldDelegate* delegate)
{
    constexpr double kTop = 44 + 10;
    constexpr double kPictureSide = 80;
    DocumentHeader header;
    header.picture = new ui::ImageView(ui::RectMake(10, kTop, kPictureSide, kPictureSide));
    // A picture that isn't square keeps its proportions inside the 80-point square.
    header.picture->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    root.addSubview(header.picture);
    const double textLeft = 20 + kPictureSide;
    const double textWidth = root.frame().width() - textLeft - 10;
    header.name = new ui::TextField(ui::RectMake(textLeft, kTop, textWidth, 31));
    header.name->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    header.name->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    header.name->setReturnKeyType(ui::ReturnKeyType::Done);
    header.name->setDelegate(delegate);
    root.addSubview(header.name);
    header.size = addHeaderLabel(root, ui::RectMake(textLeft, kTop + 38, textWidth, 20));
    header.date = addHeaderLabel(root, ui::RectMake(textLeft, kTop + 58, textWidth, 20));
    // 54 + 80 + 10 = 144: ten points under the picture, which reaches lower than the date line. It
    // can serve as the `top` of addDetailsTable.
    header.bottom = kTop + kPictureSide + 10;
    return header;
}

ui::Label* addHeaderLabel(ui::View& root, const ui::Rect& frame)
{
    auto* label = new ui::Label(frame);
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(ui::systemFontOfSize(14));
    root.addSubview(label);
    return label;
}

ui::TableView* addDetailsTable(ui::View& root, double top, ui::TableViewDataSource* source, ui::TableViewDelegate* delegate)
{
    return addTable(root, top, ui::TableViewStyle::Grouped, source, delegate);
}
