#pragma once
// MP3 pieces joined into one file that players take as one stream: a fixed ID3v2.3 tag naming
// the wrapper, an index area of zero bytes with a CRC-32 inside, the pieces whole and in order,
// and one closing zero byte. The speech export and the Actions menu both write it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <expected>

namespace store {
class ManagedObjectContext;
}
class Attachment;
class Folder;

struct Mp3JoinError {
    enum class Kind { TooManyPieces, Failed };
    Kind kind = Kind::Failed;
    QString message; // a sentence for the user
};

// One piece: its file and the name it has in the index. A piece with no file (an empty path)
// still counts among the pieces but adds neither a name nor audio. Names count in UTF-16 units,
// as every name of the library does.
struct Mp3Piece {
    QString path;
    QString name;
};

inline constexpr qsizetype kMaxMp3Pieces = 255;
// Where a join is written before its caller moves it on.
QString mp3MergePath();

// The 460-byte tag with the count of pieces (its last two decimal digits) filled in.
QByteArray mp3WrapTag(qsizetype pieceCount);

// Writes the joined file at `target`, replacing any file there. On failure no file is left.
[[nodiscard]] std::expected<void, Mp3JoinError> mergeMp3Files(const QList<Mp3Piece>& pieces, const QString& target);

// The CRC-32 of zlib and PKZIP over [start, end) of an open file; fails when the file cannot be
// positioned at `start` or holds fewer bytes than asked for.
[[nodiscard]] std::expected<std::uint32_t, QString> c_crc(std::FILE* file, std::int64_t start, std::int64_t end);
// The byte at `index`, or 255 when `index` is not below the string's length.
unsigned char charat(const char* text, std::size_t index);
// The file's length; the position is left at its end. -1 when it cannot be found.
std::int64_t flength(std::FILE* file);

// The checked MP3 documents joined in the order given into a new document "MergeMp3.mp3" of
// `folder` (nullptr: the root), saved. Every failure is told to the user in an alert and leaves
// neither a record nor a file.
[[nodiscard]] std::expected<Attachment*, Mp3JoinError>
joinMp3Documents(store::ManagedObjectContext& context, const QList<Attachment*>& documents, Folder* folder);
