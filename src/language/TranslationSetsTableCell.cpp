/*
 * Builds and fills one row of the set list. The constructor makes two flag views and three labels
 * once and adds them to the content view; setAllCardsSet then refills those same views for
 * whichever set the row has to show, which is what lets a table reuse the cell. layoutSubviews
 * places them by hand from the current size of the content view.
 */
#include "language/TranslationSetsTableCell.h"

#include "app/UIImageOperations.h"
#include "core/Entities.h"
#include "core/UIColorHSVAdditions.h"
#include "language/LangFlagAbbrev.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kFlagSide = 24;
// Clears both flags: 2 * 24 + 12 = 60, while the second flag ends at 8 + 24 + 24 = 56.
constexpr double kTextLeft = 2 * kFlagSide + 12;
constexpr double kNameHeight = 24;
constexpr double kDetailHeight = 16;

ui::Label* makeLabel(const QFont& font)
{
    auto* label = new ui::Label;
    label->setFont(font);
    label->setHighlightedTextColor(Qt::white);
    label->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    return label;
}

ui::ImageView* makeFlag()
{
    auto* flag = new ui::ImageView;
    flag->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    return flag;
}

} // namespace

// An empty file name stands for a code without a flag, and then no picture is looked up.
graphics::Image flagImageForLanguage(const QString& code)
{
    const QString file = LangFlagAbbrev::sharedLangFlagAbbrev().getFlagFileForAbbr(code);
    return file.isEmpty() ? graphics::Image() : Operations::iphoneIpadImageNamed(file);
}

TranslationSetsTableCell::TranslationSetsTableCell(const QString& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier)
{
    // The theme's picture shows through the row; its text colours are chosen for it.
    setBackgroundColor(Qt::transparent);
    ui::View* content = contentView();
    m_source = makeFlag();
    m_target = makeFlag();
    m_name = makeLabel(ui::boldSystemFontOfSize(15));
    m_count = makeLabel(ui::systemFontOfSize(11));
    // Made last of the five views, because layoutSubviews takes a set m_category as the sign that
    // the others exist too.
    m_category = makeLabel(ui::systemFontOfSize(11));
    m_category->setTextAlignment(ui::TextAlignment::Right);
    // The casts give the braced list one element type; pointers of mixed classes would not form a
    // list to loop over.
    for (ui::View* view : {static_cast<ui::View*>(m_source), static_cast<ui::View*>(m_target),
                           static_cast<ui::View*>(m_name), static_cast<ui::View*>(m_count),
                           static_cast<ui::View*>(m_category)})
        content->addSubview(view);
    layoutSubviews();
}

TranslationSetsTableCell::~TranslationSetsTableCell() = default;

AllCardsSet* TranslationSetsTableCell::allCardsSet() const { return m_set.get(); }
ui::ImageView* TranslationSetsTableCell::m_sourceLangImg() const { return m_source; }
ui::ImageView* TranslationSetsTableCell::m_targetLangImg() const { return m_target; }
ui::Label* TranslationSetsTableCell::labelName() const { return m_name; }
ui::Label* TranslationSetsTableCell::m_lbCreatedDate() const { return m_count; }
ui::Label* TranslationSetsTableCell::m_lbExt() const { return m_category; }

// With null the cell only forgets its set, and the views are left as they are.
void TranslationSetsTableCell::setAllCardsSet(AllCardsSet* set)
{
    m_set.set(set);
    if (!set)
        return;
    m_source->setImage(flagImageForLanguage(set->Source()));
    m_target->setImage(flagImageForLanguage(set->Dest()));
    m_name->setText(set->Name());
    // The theme colours are read on each fill rather than once in the constructor, so a redrawn
    // row follows the theme in force.
    m_name->setTextColor(UIColor_HSVAdditions::getCurrentThemeTextColor());
    // One plural form for every count, one included.
    m_count->setText(foundation::localizedString("%d cards").replace(QStringLiteral("%d"),
                                                                     QString::number(set->cardssets().size())));
    m_count->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
    m_category->setText(set->Category());
    m_category->setTextColor(UIColor_HSVAdditions::getCurrentThemeText1Color());
}

void TranslationSetsTableCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    if (!m_category)
        return; // still being built
    const ui::View* content = contentView();
    const double width = content->bounds().width();
    const double height = content->bounds().height();
    // Centres the name and the detail line as one block of 24 + 16 = 40. At a height of 60 the
    // name runs from 10 to 34 and the details from 34 to 50; a lower row starts at 0 instead of
    // above its edge.
    const double top = std::max(0.0, (height - kNameHeight - kDetailHeight) / 2);
    // Leaves 4 free on the right: a width of 320 gives 256 for the text. The limit at 0 keeps a
    // very narrow row from asking for a negative width.
    const double textWidth = std::max(0.0, width - kTextLeft - 4);
    m_source->setFrame(ui::Rect(4, (height - kFlagSide) / 2, kFlagSide, kFlagSide));
    m_target->setFrame(ui::Rect(8 + kFlagSide, (height - kFlagSide) / 2, kFlagSide, kFlagSide));
    m_name->setFrame(ui::Rect(kTextLeft, top, textWidth, kNameHeight));
    const double half = textWidth / 2;
    m_count->setFrame(ui::Rect(kTextLeft, top + kNameHeight, half, kDetailHeight));
    m_category->setFrame(ui::Rect(kTextLeft + half, top + kNameHeight, textWidth - half, kDetailHeight));
}
