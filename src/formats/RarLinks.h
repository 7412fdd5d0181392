#pragma once
// Which entry a RAR hard link takes its bytes from. A hard link carries no data: it names an
// entry stored before it, and an honest archiver only ever names a file with data of its own.
// So a link is followed one step and no further: a link that names another link (itself
// included) is refused rather than followed, since hostile archives chain links into loops.
#include <QHash>
#include <QString>
#include <expected>

namespace rar {

enum class EntryKind { File, Folder, HardLink, SymbolicLink };

class LinkRule {
public:
    // Each entry in archive order, a link before it is judged; the first entry of a name is
    // the one links of that name reach. Answers whether this is the first entry of its name.
    bool add(const QString& name, EntryKind kind);

    // Whether the link `name` may take the bytes of the first entry named `target`; if not, a
    // sentence for the user naming both.
    [[nodiscard]] std::expected<void, QString> follow(const QString& name, const QString& target) const;

private:
    QHash<QString, EntryKind> m_first;
};

} // namespace rar
