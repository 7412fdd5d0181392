/*
 * Records the kind each entry name first had, then judges a hard link by looking its target up in
 * that record.
 */
#include "formats/RarLinks.h"

#include "platform/foundation/Localization.h"

namespace rar {

bool LinkRule::add(const QString& name, EntryKind kind)
{
    if (m_first.contains(name))
        return false;
    m_first.insert(name, kind);
    return true;
}

std::expected<void, QString> LinkRule::follow(const QString& name, const QString& target) const
{
    const auto refuse = [&](const char* text) {
        return std::unexpected(foundation::localizedString(text).arg(name, target));
    };
    // A link added under its own name finds itself here, so it is refused as a link, not as
    // missing.
    const auto found = m_first.constFind(target);
    if (found == m_first.constEnd())
        return refuse("\u201c%1\u201d links to \u201c%2\u201d, which does not come before it in the archive");
    switch (*found) {
    case EntryKind::File: return {};
    case EntryKind::Folder: return refuse("\u201c%1\u201d links to \u201c%2\u201d, which is a folder");
    case EntryKind::HardLink:
    case EntryKind::SymbolicLink: return refuse("\u201c%1\u201d links to \u201c%2\u201d, which is itself a link");
    }
    // Reached only by a value outside the enumerators, which is refused too.
    return refuse("\u201c%1\u201d links to \u201c%2\u201d, which is itself a link");
}

} // namespace rar
