/*
 * Files translated phrases as cards in one set per language pair and keeps the sets in an order
 * that can be changed. addTranslatedPhraseToSets() finds the set for the current pair, or makes
 * one, adds the card and saves. moveSet() and deleteSetWithCards() only change the records and
 * leave saving to their caller. The order lives in displayOrder, which also decides which set gets
 * new cards when several share a pair.
 */
#include "language/TranslationSets.h"

#include "core/Entities.h"
#include "core/SettingsKeysLanguage.h"
#include "core/StoreFailure.h"
#include "language/LangFlagAbbrev.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"

namespace {

// A tab inside a card would read as a second column wherever the cards are written out.
QString withoutTabs(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

AllCardsSet* firstSetForPair(store::ManagedObjectContext& context, const QString& source, const QString& dest)
{
    store::FetchRequest request{QString::fromLatin1(AllCardsSet::kEntityName),
                                store::Predicate::equal(QStringLiteral("Source"), source) &&
                                    store::Predicate::equal(QStringLiteral("Dest"), dest),
                                {{QStringLiteral("displayOrder"), true}}};
    const QList<AllCardsSet*> sets = fetchOrExit<AllCardsSet>(context, request);
    return sets.isEmpty() ? nullptr : sets.first();
}

AllCardsSet* insertSet(store::ManagedObjectContext& context, const QString& source, const QString& dest,
                       const QDateTime& now)
{
    auto* set = context.insertNewObject<AllCardsSet>();
    set->setSource(source);
    set->setDest(dest);
    set->setCategory(foundation::localizedString(QStringLiteral("Words")));
    set->setName(setNameForLanguages(source, dest));
    set->setAuthor(QStringLiteral("TD v4.9"));
    set->setCreatedDate(now);
    set->setModifyedDate(now);
    // A new set does not push the others down, so positions can repeat until moveSet() numbers the
    // rows afresh.
    set->setDisplayOrder(0);
    return set;
}

} // namespace

// A null name means the table has none for the code, and the code then stands in for it. The name
// is returned as the table has it, whereas setNameForLanguages() localizes it.
QString languageNameOrCode(const QString& code)
{
    const QString name = LangFlagAbbrev::sharedLangFlagAbbrev().getLangForAbbr(code);
    return name.isNull() ? code : name;
}

QString setNameForLanguages(const QString& source, const QString& dest)
{
    const auto localisedName = [](const QString& code) {
        const QString name = LangFlagAbbrev::sharedLangFlagAbbrev().getLangForAbbr(code);
        return name.isNull() ? code : foundation::localizedString(name);
    };
    return QStringLiteral("%1 %2").arg(localisedName(source), localisedName(dest));
}

bool addTranslatedPhraseToSets(store::ManagedObjectContext& context, const QString& phrase, const QString& translation,
                               const foundation::Clock& clock)
{
    // A card without its back teaches nothing, and an empty set would be made for it.
    if (translation.trimmed().isEmpty())
        return false;
    const foundation::UserDefaults& defaults = foundation::UserDefaults::standardUserDefaults();
    const QString source = defaults.stringForKey(SettingsKeys::SourceLang);
    const QString dest = defaults.stringForKey(SettingsKeys::TargetLang);
    // Taken once, so that a new set's creation and modification dates are the same instant.
    const QDateTime now = clock.now();

    AllCardsSet* set = firstSetForPair(context, source, dest);
    if (!set)
        set = insertSet(context, source, dest, now);

    // No search for an equal card is made: the same phrase added twice gives two cards.
    auto* card = context.insertNewObject<CardsSet>();
    card->setFront(withoutTabs(phrase));
    card->setBack(withoutTabs(translation));
    set->addCardssetsObject(card);
    set->setModifyedDate(now);
    saveOrExit(context);
    return true;
}

QList<AllCardsSet*> allSetsInDisplayOrder(store::ManagedObjectContext& context)
{
    const store::FetchRequest request{QString::fromLatin1(AllCardsSet::kEntityName), std::nullopt,
                                      {{QStringLiteral("displayOrder"), true}}};
    return fetchOrExit<AllCardsSet>(context, request);
}

// An index out of range leaves everything as it was. Moving 0 to 2 in A, B, C gives B, C, A,
// numbered 0, 1, 2. Rows that already have their number are not written, so their records stay
// unmodified.
void moveSet(QList<AllCardsSet*>& sets, int from, int to)
{
    if (from < 0 || from >= sets.size() || to < 0 || to >= sets.size())
        return;
    sets.move(from, to);
    for (int row = 0; row < sets.size(); ++row)
        if (sets.at(row)->displayOrder() != row)
            sets.at(row)->setDisplayOrder(row);
}

// The cards are deleted before the set, since the set is what leads to them.
void deleteSetWithCards(store::ManagedObjectContext& context, AllCardsSet& set)
{
    for (CardsSet* card : set.cardssets())
        context.deleteObject(card);
    context.deleteObject(&set);
}
