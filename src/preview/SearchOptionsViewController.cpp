/*
 * Builds a themed screen that shows two localized labels and leaves by popping itself off the
 * navigation stack. loadView creates the views and keeps them in the private struct; viewDidLoad
 * then fills in theme colours and text, so it relies on loadView having run.
 */
#include "preview/SearchOptionsViewController.h"

#include "app/ThemedScreen.h"
#include "core/UIColorHSVAdditions.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPointer>

struct SearchOptionsViewController::Private {
    ThemedScreen screen;
    // The pointers turn null when the labels are destroyed, so the accessors then return null
    // rather than a dangling address.
    QPointer<ui::Label> ignoreCase;
    QPointer<ui::Label> wholeWords;
};

SearchOptionsViewController::SearchOptionsViewController()
    : d(std::make_unique<Private>())
{
}

SearchOptionsViewController::~SearchOptionsViewController() = default;

ui::Label* SearchOptionsViewController::lbTitle() const { return d->screen.title; }
ui::Label* SearchOptionsViewController::lbIgnoreCase() const { return d->ignoreCase; }
ui::Label* SearchOptionsViewController::lbWholeWords() const { return d->wholeWords; }

void SearchOptionsViewController::loadView()
{
    d->screen = makeThemedScreen(this, [this](ui::BarButtonItem&) { cancel(); });
    const double width = d->screen.root->bounds().width();
    // Margins are 20 on both sides: a root 320 wide gives labels of 280. At 40 high, the tops 64
    // and 114 leave a gap of 10.
    const auto optionLabel = [&](double y) {
        auto* label = new ui::Label(ui::RectMake(20, y, width - 40, 40));
        label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        label->setBackgroundColor(Qt::transparent);
        d->screen.root->addSubview(label);
        return label;
    };
    d->ignoreCase = optionLabel(64);
    d->wholeWords = optionLabel(114);
    setView(d->screen.root);
}

void SearchOptionsViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    applyTheme(d->screen, foundation::localizedString("Search Options"));
    const QColor text = UIColor_HSVAdditions::getCurrentThemeTextColor();
    d->ignoreCase->setTextColor(text);
    d->ignoreCase->setText(foundation::localizedString("Ignore Case"));
    d->wholeWords->setTextColor(text);
    d->wholeWords->setText(foundation::localizedString("Whole Words"));
}

// There is nothing to store, so both ways out do the same.
void SearchOptionsViewController::done() { cancel(); }

void SearchOptionsViewController::cancel()
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
