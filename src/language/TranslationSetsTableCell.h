#pragma once
// The row of the flash-card set list: the flags of the set's two languages, its name, its
// number of cards and its category.
#include "platform/graphics/Image.h"
#include "platform/store/RecordRef.h"
#include "platform/ui/TableViewCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QPointer>

class AllCardsSet;

// The flag of a language code, a null image when the language table lacks the code.
graphics::Image flagImageForLanguage(const QString& code);

class TranslationSetsTableCell : public ui::TableViewCell {
    Q_OBJECT
public:
    static inline const QString kNibName = QStringLiteral("TranslationSetsTableCell");
    static constexpr double kRowHeight = 60;

    explicit TranslationSetsTableCell(const QString& reuseIdentifier = QString());
    ~TranslationSetsTableCell() override;

    // Keeps the set (by its id) and fills the outlets from it.
    AllCardsSet* allCardsSet() const;
    void setAllCardsSet(AllCardsSet* set);

    ui::ImageView* m_sourceLangImg() const;
    ui::ImageView* m_targetLangImg() const;
    ui::Label* labelName() const;
    ui::Label* m_lbCreatedDate() const;
    ui::Label* m_lbExt() const;

protected:
    void layoutSubviews() override;

private:
    store::RecordRef<AllCardsSet> m_set;
    QPointer<ui::ImageView> m_source;
    QPointer<ui::ImageView> m_target;
    QPointer<ui::Label> m_name;
    QPointer<ui::Label> m_count;
    QPointer<ui::Label> m_category;
};
