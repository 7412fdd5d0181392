/*
 * Puts flash-card records into the store through the shared context and brings screens up on the
 * shared navigation stack. New records are pending until save() is called, so a test makes its
 * sets and cards, saves, and then pushes the screen that shows them. Afterwards it reads back
 * records and alert titles to see what the screen did.
 */
#pragma once
// The flash-card screens on the previewer's stack over the store, with helpers that make sets
// and cards.
#include "core/Entities.h"
#include "platform/store/FetchRequest.h"
#include "preview/PreviewScreenFixture.h"

namespace cardstest {

class FlashCardsTest : public previewtest::StackOverStoreTest {
protected:
    AllCardsSet* makeSet(const QString& name, qint64 displayOrder, const QString& source = QStringLiteral("en"),
                         const QString& dest = QStringLiteral("de"))
    {
        auto* set = context->insertNewObject<AllCardsSet>();
        set->setName(name);
        set->setSource(source);
        set->setDest(dest);
        set->setCategory(QStringLiteral("Words"));
        set->setAuthor(QStringLiteral("TD v4.9"));
        set->setDisplayOrder(displayOrder);
        set->setCreatedDate(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        // Both dates are one fixed moment, so a test can tell when a screen stamps the set anew.
        set->setModifyedDate(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
        return set;
    }
    CardsSet* addCard(AllCardsSet* set, const QString& front, const QString& back)
    {
        auto* card = context->insertNewObject<CardsSet>();
        card->setFront(front);
        card->setBack(back);
        set->addCardssetsObject(card);
        return card;
    }
    template <typename T>
    QList<T*> all()
    {
        auto records = context->executeFetchRequestAs<T>(store::FetchRequest{QString::fromLatin1(T::kEntityName)});
        EXPECT_TRUE(records.has_value());
        // A failed fetch is recorded as a failure and answered with an empty list, so the caller
        // can go on.
        return records ? *records : QList<T*>();
    }
    void save() { ASSERT_TRUE(context->save().has_value()); }
    template <typename Screen>
    Screen& push(Screen* screen)
    {
        nav->pushViewController(screen, false);
        // Lets pending events run, so the caller gets a screen that is already in place.
        testsupport::processEvents();
        return *screen;
    }
    QStringList alertTitles() const
    {
        QStringList titles;
        for (ui::AlertView* alert : launchtest::alertsOnScreen())
            titles.append(alert->title());
        return titles;
    }

};

} // namespace cardstest
