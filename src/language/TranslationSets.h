#pragma once
// Flash-card sets: one set per pair of languages, filled with the phrases the user keeps from
// translations and listed in the order the user gives them.
#include "platform/foundation/Clock.h"

#include <QList>
#include <QString>

namespace store {
class ManagedObjectContext;
}
class AllCardsSet;

// Files the phrase and its translation as one card of the set of the current SourceLang and
// TargetLang, making that set on first use; tabs become spaces. Saved (a store that cannot
// save ends the process). The application delegate's addTranslatedPhrase runs this. A blank
// translation files nothing and gives false.
bool addTranslatedPhraseToSets(store::ManagedObjectContext& context, const QString& phrase, const QString& translation,
                               const foundation::Clock& clock = foundation::Clock::system());

// The name a new set of the pair takes: the two language names, localised, joined by a space.
// A code the language table lacks stands for itself.
QString setNameForLanguages(const QString& source, const QString& dest);

// The name of the language of `code` in the language table, or the code itself when the table
// lacks it, so that nothing written under a set's languages is left blank.
QString languageNameOrCode(const QString& code);

// Every set, smaller displayOrder first (a failed fetch ends the process).
QList<AllCardsSet*> allSetsInDisplayOrder(store::ManagedObjectContext& context);

// Moves the set at row `from` to row `to` and numbers every row after its place, so the order
// survives even where earlier sets were deleted or all started at 0. Not saved.
void moveSet(QList<AllCardsSet*>& sets, int from, int to);

// Deletes the set with all its cards from the store. Not saved.
void deleteSetWithCards(store::ManagedObjectContext& context, AllCardsSet& set);
