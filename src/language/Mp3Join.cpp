/*
 * Joins MP3 files into one file in the Mp3Wrap layout and can file the result in the library.
 * joinMp3Documents turns documents into pieces, has mergeMp3Files write them to the temporary
 * merge path and then moves that file into the library. The writing runs in file order, from tag
 * and zeroed index area through the pieces to the closing byte, and only then goes back to fill in
 * the CRC, which covers what follows it. Failures travel up as Mp3JoinError values until
 * joinMp3Documents shows them.
 */
#include "language/Mp3Join.h"

#include "app/TessadriveAlert.h"
#include "core/Entities.h"
#include "core/LibraryCopies.h"
#include "core/MyStringsExpPaths.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// The texts of the tag have fixed lengths: every offset of the layout, 468 for the CRC among
// them, depends on them.
constexpr std::string_view kWrapSite = "http://mp3wrap.sourceforge.net"sv;
constexpr std::string_view kSplitSite = "http://mp3splt.sourceforge.net"sv;
constexpr std::string_view kComment = "File wrapped with Mp3Wrap. The free tool Mp3Splt splits it back into the joined files; "
                                      "get it at http://mp3splt.sourceforge.net. Do not remove this comment"sv;
static_assert(kWrapSite.size() == 30 && kSplitSite.size() == 30 && kComment.size() == 155);

constexpr int kTagSize = 460;
// The CRC fills bytes 468 to 471 and the sum starts at 472, so it does not cover itself. The index
// area takes at least 20 bytes after the tag, up to 480, so this slot exists even for a join of no
// pieces.
constexpr qint64 kCrcOffset = 468;
constexpr qint64 kCrcFrom = 472;
constexpr char kVersion[] = "0.5";

// Adds a ten-byte header (id, size, two flag bytes) and then the data. The size counts the data
// alone and is a plain big-endian number, unlike the seven-bit groups in the header of the whole
// tag.
void appendFrame(QByteArray& tag, const char* id, char flags, std::string_view data)
{
    tag.append(id, 4);
    const auto size = static_cast<quint32>(data.size());
    tag.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    tag.append(flags).append('\0');
    tag.append(data.data(), qsizetype(data.size()));
}

void appendTextFrame(QByteArray& tag, const char* id, std::string_view text, char flags = 0)
{
    std::string data(1, '\0'); // ISO-8859-1
    data.append(text);
    appendFrame(tag, id, flags, data);
}

QByteArray makeTemplate()
{
    // The last two bytes give the size after this header in seven-bit groups: 3 * 128 + 66 = 450,
    // which is kTagSize less these ten bytes. A change of kTagSize must change them too.
    QByteArray tag("ID3\x03\x00\x00\x00\x00\x03\x42", 10);
    // These first two frames must keep their place and length, since mp3WrapTag patches their
    // digits by byte position.
    appendTextFrame(tag, "TRCK", "00");
    appendTextFrame(tag, "TENC", "Mp3Wrap  v.  0.0", 0x40);
    appendTextFrame(tag, "WXXX", std::string(1, '\0') + std::string(kWrapSite));
    for (const char* id : {"TCOP", "TOPE", "TCOM"})
        appendTextFrame(tag, id, {});
    // The sv suffix keeps the zero bytes inside the literal: three language bytes, then the zero
    // that ends an empty description.
    appendTextFrame(tag, "COMM", std::string("\0e \0"sv) + std::string(kComment));
    for (const char* id : {"TCON", "TYER"})
        appendTextFrame(tag, id, {});
    appendTextFrame(tag, "TALB", kSplitSite);
    appendTextFrame(tag, "TPE1", "File wrapped with Mp3Wrap");
    appendTextFrame(tag, "TIT2", "Use Mp3Splt to obtain original tracks");
    // Header and frames come to 442 bytes, so 18 zero bytes of padding fill the tag.
    tag.append(kTagSize - tag.size(), '\0');
    return tag;
}

// Each entry is what eight shifts, low bit first, make of one byte value. For 128, seven shifts
// leave 1 and the eighth gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The first text is looked up for translation; the reason is appended as it stands.
Mp3JoinError failed(const QString& what, const QString& why = QString())
{
    QString message = foundation::localizedString(what);
    if (!why.isEmpty())
        message += QLatin1Char(' ') + why;
    return {Mp3JoinError::Kind::Failed, message};
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openFile(const QString& path, const char* mode)
{
    return File(std::fopen(QFile::encodeName(path).constData(), mode));
}

std::expected<void, Mp3JoinError> writeBytes(std::FILE* out, const char* data, std::size_t size)
{
    if (size > 0 && std::fwrite(data, 1, size, out) != size)
        return std::unexpected(failed("The joined file could not be written:", systemError(errno)));
    return {};
}

// The whole of one piece's file, copied in blocks so a long piece needs no memory of its size.
std::expected<void, Mp3JoinError> appendPiece(std::FILE* out, const Mp3Piece& piece)
{
    File in = openFile(piece.path, "rb");
    const std::int64_t length = in ? flength(in.get()) : -1;
    // Measuring left the position at the end, so the copy must seek back first.
    if (length < 0 || std::fseek(in.get(), 0, SEEK_SET) != 0)
        return std::unexpected(failed("An MP3 file could not be read:", piece.name + QStringLiteral(": ") + systemError(errno)));
    std::array<char, 64 * 1024> block;
    // A piece of 150000 bytes goes over in blocks of 65536, 65536 and 18928. A file that shrinks
    // meanwhile makes a short read and fails the join.
    for (std::int64_t left = length; left > 0;) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(left, std::int64_t(block.size())));
        if (std::fread(block.data(), 1, want, in.get()) != want)
            return std::unexpected(failed("An MP3 file could not be read:", piece.name));
        if (auto written = writeBytes(out, block.data(), want); !written)
            return written;
        left -= std::int64_t(want);
    }
    return {};
}

// Pieces "a.mp3" and "b.mp3" give 4 * 2 + 6 + 6 + 20 = 40, so their audio starts at byte 500. A
// piece without a path still takes its four bytes.
qint64 indexAreaSize(const QList<Mp3Piece>& pieces)
{
    qint64 names = 0;
    for (const Mp3Piece& piece : pieces)
        if (!piece.path.isEmpty())
            names += piece.name.size() + 1;
    return 4 * qint64(pieces.size()) + names + 20;
}

std::expected<void, Mp3JoinError> writeCrc(std::FILE* out)
{
    // Flushing brings a failed write, such as a full disk, to light before the file is read back.
    if (std::fflush(out) != 0)
        return std::unexpected(failed("The joined file could not be written:", systemError(errno)));
    const std::int64_t length = flength(out);
    auto crc = c_crc(out, kCrcFrom, length);
    if (!crc)
        return std::unexpected(failed("The joined file could not be checked:", crc.error()));
    // Stored with the high byte first, whatever the machine's own order.
    const std::array<char, 4> bytes{char(*crc >> 24), char(*crc >> 16), char(*crc >> 8), char(*crc)};
    // The seek also lets the stream change from reading back to writing.
    if (fseeko(out, kCrcOffset, SEEK_SET) != 0)
        return std::unexpected(failed("The joined file could not be written:", systemError(errno)));
    return writeBytes(out, bytes.data(), bytes.size());
}

std::expected<void, Mp3JoinError> writeJoin(std::FILE* out, const QList<Mp3Piece>& pieces)
{
    const QByteArray tag = mp3WrapTag(pieces.size());
    if (auto written = writeBytes(out, tag.constData(), std::size_t(tag.size())); !written)
        return written;
    const QByteArray index(indexAreaSize(pieces), '\0');
    if (auto written = writeBytes(out, index.constData(), std::size_t(index.size())); !written)
        return written;
    for (const Mp3Piece& piece : pieces) {
        if (piece.path.isEmpty())
            continue;
        if (auto appended = appendPiece(out, piece); !appended)
            return appended;
    }
    // The closing byte comes before the CRC is taken, so the sum includes it.
    if (auto written = writeBytes(out, "", 1); !written)
        return written;
    return writeCrc(out);
}

} // namespace

QString mp3MergePath()
{
    return QDir(foundation::temporaryDirectory()).filePath(QStringLiteral("mp3merge.mp3"));
}

QByteArray mp3WrapTag(qsizetype pieceCount)
{
    static const QByteArray kTemplate = makeTemplate();
    QByteArray tag = kTemplate; // a copy: one join's count never shows in the next
    // Bytes 21 and 22 are the track text: 7 pieces give "07", 123 give "23". Bytes 47 and 49 turn
    // the version "0.0" into "0.5".
    tag[21] = char('0' + (pieceCount / 10) % 10);
    tag[22] = char('0' + pieceCount % 10);
    tag[47] = char(charat(kVersion, 0));
    tag[49] = char(charat(kVersion, 2));
    return tag;
}

std::expected<void, Mp3JoinError> mergeMp3Files(const QList<Mp3Piece>& pieces, const QString& target)
{
    // Checked before the old target is removed, so a refused join leaves that file alone.
    if (pieces.size() > kMaxMp3Pieces)
        return std::unexpected(Mp3JoinError{Mp3JoinError::Kind::TooManyPieces, foundation::localizedString("Too many files to wrap!")});
    // The target must not be one of the pieces, since it is gone before they are read.
    QFile::remove(target);
    // Opened for reading too, because writeCrc reads the file back.
    File out = openFile(target, "w+b");
    if (!out)
        return std::unexpected(failed("The joined file could not be made:", systemError(errno)));
    auto written = writeJoin(out.get(), pieces);
    // Closed by hand, since buffered bytes may fail to be written only now and FileCloser would
    // drop that result.
    const bool closed = std::fclose(out.release()) == 0;
    if (written && !closed)
        written = std::unexpected(failed("The joined file could not be written:", systemError(errno)));
    if (!written)
        QFile::remove(target);
    return written;
}

// Runs the table over the range in blocks, starting from all ones and inverting at the end. The
// nine bytes "123456789" give 0xCBF43926; an empty range gives 0.
std::expected<std::uint32_t, QString> c_crc(std::FILE* file, std::int64_t start, std::int64_t end)
{
    if (fseeko(file, start, SEEK_SET) != 0)
        return std::unexpected(systemError(errno));
    std::uint32_t crc = 0xFFFFFFFFu;
    std::array<unsigned char, 64 * 1024> block;
    for (std::int64_t left = end - start; left > 0;) {
        const std::size_t want = std::size_t(std::min<std::int64_t>(left, std::int64_t(block.size())));
        if (std::fread(block.data(), 1, want, file) != want)
            return std::unexpected(std::ferror(file) ? systemError(errno) : QStringLiteral("The file ends early."));
        for (std::size_t i = 0; i < want; ++i)
            crc = (crc >> 8) ^ kCrcTable[(crc ^ block[i]) & 0xFFu];
        left -= std::int64_t(want);
    }
    return ~crc;
}

unsigned char charat(const char* text, std::size_t index)
{
    return index < std::strlen(text) ? static_cast<unsigned char>(text[index]) : 255;
}

std::int64_t flength(std::FILE* file)
{
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    return ftello(file);
}

std::expected<Attachment*, Mp3JoinError> joinMp3Documents(store::ManagedObjectContext& context,
                                                          const QList<Attachment*>& documents, Folder* folder)
{
    QList<Mp3Piece> pieces;
    for (const Attachment* document : documents)
        pieces.append({MyStringsExp::getFilePathForAttachment(*document), document->name() + QLatin1Char('.') + document->ext()});
    const QString path = mp3MergePath();
    // Opening a file does not create its folder, so the folder is made first.
    QDir().mkpath(foundation::temporaryDirectory());
    std::expected<Attachment*, Mp3JoinError> made;
    if (auto merged = mergeMp3Files(pieces, path); !merged) {
        made = std::unexpected(merged.error());
    } else if (auto moved = moveFileIntoLibrary(context, path, QStringLiteral("MergeMp3"), QStringLiteral("mp3"), folder)) {
        made = *moved;
    } else {
        // The join succeeded but the move did not, so the temporary file is removed here.
        QFile::remove(path);
        made = std::unexpected(Mp3JoinError{Mp3JoinError::Kind::Failed, moved.error().message});
    }
    if (!made) {
        if (made.error().kind == Mp3JoinError::Kind::TooManyPieces)
            TessadriveAlert::sharedTessadriveAlert().alertWithTitle(made.error().message);
        else
            TessadriveAlert::sharedTessadriveAlert().alertWithMessage(made.error().message);
    }
    return made;
}
