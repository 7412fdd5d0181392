#pragma once
#include "platform/store/Predicate.h"

#include <QList>
#include <QString>
#include <optional>

namespace store {

struct SortDescriptor {
    enum class Comparison {
        Plain,                      // ordinal on strings, as a plain compare of the values
        CaseInsensitive,            // ordinal after case folding
        LocalizedCaseInsensitive,   // the current locale's collation, ignoring case
    };
    QString key;
    bool ascending = true;
    Comparison comparison = Comparison::Plain;
};

struct FetchRequest {
    QString entityName;
    std::optional<Predicate> predicate = std::nullopt;
    QList<SortDescriptor> sortDescriptors = {};
    int fetchLimit = 0; // 0: no limit
};

} // namespace store
