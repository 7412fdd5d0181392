#pragma once
// The .xcards file of a flash-card set: tab-separated UTF-8 text, each line ended by a line
// feed. Line 1 holds the two language names, lines 2 to 4 the set's category, name and author,
// and every further line one card, front then back.
#include "core/LibraryCopies.h"

#include <QByteArray>
#include <QString>
#include <expected>

namespace store {
class ManagedObjectContext;
}
class AllCardsSet;
class Attachment;

// The file's bytes, from the set's stored values. A tab or line break inside a text becomes a
// space, so every text stays in its own field and every card on its own line.
QByteArray xcardsContent(const AllCardsSet& set);

// Writes the set to "MySet.xcards" in the temporary directory, replacing an earlier export.
// Answers the file's path, or a sentence for the user.
[[nodiscard]] std::expected<QString, LibraryCopyError> writeXCardsExport(const AllCardsSet& set);

// The set as a new root document "My Translations Set" of kind xcards. Saved.
[[nodiscard]] std::expected<Attachment*, LibraryCopyError> addXCardsToLibrary(store::ManagedObjectContext& context,
                                                                              const AllCardsSet& set);
