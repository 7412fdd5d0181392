#include "formats/PalmBitmap.h"

#include <cstdio> // jpeglib.h needs FILE declared first
#include <jpeglib.h>

#include <array>
#include <csetjmp>
#include <map>
#include <vector>

namespace formats::palm {

namespace {

constexpr std::uint16_t kCompressed = 0x8000;
constexpr std::uint16_t kHasColourTable = 0x4000;
constexpr std::uint16_t kDirectColour = 0x0400;

constexpr std::uint8_t kScanLine = 0;
constexpr std::uint8_t kRunLength = 1;
constexpr std::uint8_t kNoCompression = 255;

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kDirectColourHeaderSize = 24;

// Palm screens are a few hundred pixels wide; anything near this is damage, and refusing it keeps
// a few hostile bytes from asking for gigabytes of JPEG or tile copies.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 24;
constexpr std::uint64_t kMaxBitmapBytes = 2 * kMaxPixels;

PalmError error(const QString& message)
{
    return PalmError{message};
}

struct Header {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bytesPerRow = 0;
    std::uint16_t flags = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint8_t version = 0;
    std::uint8_t transparentIndex = 0;
    std::uint8_t compressionType = 0;
    std::uint8_t redBits = 0;
    std::uint8_t greenBits = 0;
    std::uint8_t blueBits = 0;

    bool compressed() const { return flags & kCompressed; }
    bool directColour() const { return bitsPerPixel == 16 && (flags & kDirectColour); }
    std::size_t size() const { return directColour() ? kDirectColourHeaderSize : kHeaderSize; }
};

std::expected<Header, PalmError> readHeader(Bytes bitmap)
{
    const ByteReader in(bitmap);
    if (!in.sliceAt(0, kHeaderSize))
        return std::unexpected(error(QStringLiteral("The image's header is cut short.")));
    Header h{*in.be16At(0), *in.be16At(2), *in.be16At(4), *in.be16At(6),
             *in.u8At(8),   *in.u8At(9),   *in.u8At(12),  *in.u8At(13)};
    if (h.directColour()) {
        if (!in.sliceAt(0, kDirectColourHeaderSize))
            return std::unexpected(error(QStringLiteral("The image's colour header is cut short.")));
        h.redBits = *in.u8At(16);
        h.greenBits = *in.u8At(17);
        h.blueBits = *in.u8At(18);
    }
    return h;
}

// The kinds of bitmap the format refuses outright.
std::expected<void, PalmError> checkKind(const Header& h)
{
    if (h.compressionType != kScanLine && h.compressionType != kRunLength && h.compressionType != kNoCompression)
        return std::unexpected(error(QStringLiteral("The image's compression (%1) is not supported.").arg(h.compressionType)));
    if (h.flags & kHasColourTable)
        return std::unexpected(error(QStringLiteral("Images with their own colour table are not supported.")));
    if (h.bitsPerPixel != 1 && h.bitsPerPixel != 2 && h.bitsPerPixel != 4 && h.bitsPerPixel != 8
        && h.bitsPerPixel != 16)
        return std::unexpected(error(QStringLiteral("Images of %1 bits per pixel are not supported.").arg(h.bitsPerPixel)));
    if (h.bitsPerPixel == 16 && !h.directColour())
        return std::unexpected(error(QStringLiteral("16-bit images without direct colour are not supported.")));
    if (h.redBits > 8 || h.greenBits > 8 || h.blueBits > 8)
        return std::unexpected(error(QStringLiteral("The image's colour fields are wider than 8 bits.")));
    return {};
}

bool runLength(const Header& h)
{
    return h.compressed() && h.compressionType == kRunLength;
}

bool scanLine(const Header& h)
{
    return h.compressed() && h.compressionType == kScanLine;
}

// The fewest bytes of data one row can be stored in: a declared size that the data cannot
// possibly fill is refused before anything is allocated for it.
std::uint64_t leastBytesPerRow(const Header& h)
{
    if (runLength(h))
        return 2 * ((std::uint64_t(h.bytesPerRow) + 254) / 255);
    if (scanLine(h))
        return (std::uint64_t(h.bytesPerRow) + 7) / 8;
    return h.bytesPerRow;
}

std::expected<void, PalmError> checkSize(const Header& h, std::size_t dataSize)
{
    if (h.width == 0 || h.height == 0)
        return std::unexpected(error(QStringLiteral("The image is empty.")));
    if (std::uint64_t(h.width) * h.height > kMaxPixels || h.width > JPEG_MAX_DIMENSION) // libjpeg's own limit
        return std::unexpected(error(QStringLiteral("The image is too large (%1 x %2).").arg(h.width).arg(h.height)));
    if ((std::uint64_t(h.width) * h.bitsPerPixel + 7) / 8 > h.bytesPerRow)
        return std::unexpected(error(QStringLiteral("The image's rows are shorter than its width.")));
    if (std::uint64_t(h.height) * leastBytesPerRow(h) > dataSize)
        return std::unexpected(error(QStringLiteral("The image's data ends before its last row.")));
    return {};
}

// Hands out the image's rows one after another, undoing the row compression.
class RowReader {
public:
    RowReader(const Header& h, Bytes data) : m_header(h), m_in(data), m_row(h.bytesPerRow, 0) {}

    std::optional<Bytes> next()
    {
        if (runLength(m_header))
            return runs() ? std::optional<Bytes>(m_row) : std::nullopt;
        if (scanLine(m_header))
            return changes() ? std::optional<Bytes>(m_row) : std::nullopt;
        return m_in.take(m_row.size());
    }

private:
    // A run longer than the row is cut at the row's end; the next row starts with the next pair.
    bool runs()
    {
        for (std::size_t filled = 0; filled < m_row.size();) {
            const auto count = m_in.u8(), value = m_in.u8();
            if (!count || !value)
                return false;
            const std::size_t n = std::min<std::size_t>(*count, m_row.size() - filled);
            std::fill_n(m_row.begin() + filled, n, *value);
            filled += n;
        }
        return true;
    }

    // The row buffer still holds the previous row, so a byte left alone is the byte above it.
    bool changes()
    {
        for (std::size_t group = 0; group < m_row.size(); group += 8) {
            const auto mask = m_in.u8();
            if (!mask)
                return false;
            for (std::size_t i = group; i < std::min(group + 8, m_row.size()); ++i) {
                if (!(*mask & (0x80 >> (i - group))))
                    continue;
                const auto byte = m_in.u8();
                if (!byte)
                    return false;
                m_row[i] = *byte;
            }
        }
        return true;
    }

    const Header& m_header;
    ByteReader m_in;
    std::vector<std::uint8_t> m_row;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb, 256>;

constexpr Rgb grey(int level)
{
    return Rgb{std::uint8_t(level), std::uint8_t(level), std::uint8_t(level)};
}

constexpr Palette palette1()
{
    Palette p{};
    p[0] = grey(255);
    return p;
}

constexpr Palette palette2()
{
    Palette p{};
    const int levels[] = {255, 192, 128, 0};
    for (int i = 0; i < 4; ++i)
        p[i] = grey(levels[i]);
    return p;
}

constexpr Palette palette4()
{
    Palette p{};
    for (int i = 0; i < 16; ++i)
        p[i] = grey(255 - 17 * i);
    return p;
}

// The system's 8-bit palette: a colour cube with blue split into two halves, then a few greys
// and dark colours, then black.
constexpr Palette palette8()
{
    Palette p{};
    const int levels[] = {255, 204, 153, 102, 51, 0};
    std::size_t i = 0;
    for (int half = 0; half < 2; ++half)
        for (int r : levels)
            for (int b = half * 3; b < half * 3 + 3; ++b)
                for (int g : levels)
                    if (i < 215)
                        p[i++] = Rgb{std::uint8_t(r), std::uint8_t(g), std::uint8_t(levels[b])};
    for (int level : {17, 34, 68, 85, 119, 136, 170, 187, 221, 238, 192})
        p[i++] = grey(level);
    p[i++] = Rgb{128, 0, 0};
    p[i++] = Rgb{128, 0, 128};
    p[i++] = Rgb{0, 128, 0};
    p[i++] = Rgb{0, 128, 128};
    return p; // the rest stays black
}

constexpr Palette kPalette1 = palette1();
constexpr Palette kPalette2 = palette2();
constexpr Palette kPalette4 = palette4();
constexpr Palette kPalette8 = palette8();

const Palette& paletteOf(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return kPalette1;
    case 2: return kPalette2;
    case 4: return kPalette4;
    default: return kPalette8;
    }
}

// A colour field of fewer than 8 bits is widened by repeating its bits from the top, so that its
// largest value is full intensity and its smallest is none.
std::uint8_t widened(unsigned field, int bits)
{
    if (bits <= 0)
        return 0;
    unsigned out = 0;
    int filled = 0;
    while (filled < 8) {
        out = out << bits | field;
        filled += bits;
    }
    return std::uint8_t(out >> (filled - 8));
}

unsigned fieldOf(unsigned value, int shift, int bits)
{
    return (value >> shift) & ((1u << bits) - 1);
}

void indexedToRgb(const Header& h, Bytes row, std::uint8_t* out)
{
    const Palette& palette = paletteOf(h.bitsPerPixel);
    const int depth = h.bitsPerPixel;
    for (std::size_t x = 0; x < h.width; ++x, out += 3) {
        const std::size_t bit = x * depth;
        unsigned value = row[bit / 8] >> (8 - depth - bit % 8) & ((1u << depth) - 1);
        if (depth == 8 && value == 255)
            value = 231;
        *out = palette[value].r;
        out[1] = palette[value].g;
        out[2] = palette[value].b;
    }
}

void directToRgb(const Header& h, Bytes row, std::uint8_t* out)
{
    for (std::size_t x = 0; x < h.width; ++x, out += 3) {
        const unsigned value = unsigned(row[2 * x]) << 8 | row[2 * x + 1];
        *out = widened(fieldOf(value, 16 - h.redBits, h.redBits), h.redBits);
        out[1] = widened(fieldOf(value, h.blueBits, h.greenBits), h.greenBits);
        out[2] = widened(fieldOf(value, 0, h.blueBits), h.blueBits);
    }
}

// libjpeg reports its errors by calling error_exit, which must not return; it jumps back to
// the compression instead of ending the process.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// The JPEG grows in a QByteArray of ours, so a compression given up half-way leaves nothing
// behind for anyone to free.
struct ByteArrayDestination {
    jpeg_destination_mgr manager;
    QByteArray* out;
};

QByteArray& outputOf(j_compress_ptr info)
{
    return *reinterpret_cast<ByteArrayDestination*>(info->dest)->out;
}

void startOutput(j_compress_ptr info)
{
    QByteArray& out = outputOf(info);
    out.resize(16 * 1024);
    info->dest->next_output_byte = reinterpret_cast<JOCTET*>(out.data());
    info->dest->free_in_buffer = std::size_t(out.size());
}

boolean growOutput(j_compress_ptr info)
{
    QByteArray& out = outputOf(info);
    const qsizetype used = out.size();
    out.resize(2 * used);
    info->dest->next_output_byte = reinterpret_cast<JOCTET*>(out.data()) + used;
    info->dest->free_in_buffer = std::size_t(used);
    return TRUE;
}

void endOutput(j_compress_ptr info)
{
    QByteArray& out = outputOf(info);
    out.resize(out.size() - qsizetype(info->dest->free_in_buffer));
}

// One JPEG compression into a QByteArray. Each call that enters libjpeg sets its own jump back,
// so libjpeg's frames are the only ones an error jumps over.
class JpegWriter {
public:
    explicit JpegWriter(QByteArray& out) : m_destination{{}, &out}
    {
        m_destination.manager.init_destination = startOutput;
        m_destination.manager.empty_output_buffer = growOutput;
        m_destination.manager.term_destination = endOutput;
        m_info.err = jpeg_std_error(&m_errors.manager);
        m_errors.manager.error_exit = jumpOut;
    }
    ~JpegWriter() { jpeg_destroy_compress(&m_info); }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    bool start(std::uint16_t width, std::uint16_t height)
    {
        if (setjmp(m_errors.jump))
            return false;
        jpeg_create_compress(&m_info);
        m_info.dest = &m_destination.manager;
        m_info.image_width = width;
        m_info.image_height = height;
        m_info.input_components = 3;
        m_info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&m_info);
        jpeg_set_quality(&m_info, 100, TRUE);
        jpeg_start_compress(&m_info, TRUE);
        return true;
    }

    bool writeRow(std::uint8_t* rgb)
    {
        if (setjmp(m_errors.jump))
            return false;
        JSAMPROW line = rgb;
        jpeg_write_scanlines(&m_info, &line, 1);
        return true;
    }

    bool finish()
    {
        if (setjmp(m_errors.jump))
            return false;
        jpeg_finish_compress(&m_info);
        return true;
    }

private:
    jpeg_compress_struct m_info{};
    JpegErrors m_errors{};
    ByteArrayDestination m_destination;
};

bool compressRows(const Header& h, RowReader& rows, QByteArray& jpeg)
{
    JpegWriter writer(jpeg);
    if (!writer.start(h.width, h.height))
        return false;
    std::vector<std::uint8_t> rgb(std::size_t(h.width) * 3);
    for (std::size_t y = 0; y < h.height; ++y) {
        const auto row = rows.next();
        if (!row)
            return false;
        if (h.bitsPerPixel == 16)
            directToRgb(h, *row, rgb.data());
        else
            indexedToRgb(h, *row, rgb.data());
        if (!writer.writeRow(rgb.data()))
            return false;
    }
    return writer.finish();
}

struct Tile {
    QByteArray data;
    Header header;
};

// Each tile record is fetched and read once, however often the grid names it.
class Tiles {
public:
    explicit Tiles(const TileBitmap& fetch) : m_fetch(fetch) {}

    std::expected<const Tile*, PalmError> tile(std::uint16_t id)
    {
        if (const auto known = m_tiles.find(id); known != m_tiles.end())
            return &known->second;
        const auto data = m_fetch ? m_fetch(id) : std::nullopt;
        if (!data)
            return std::unexpected(error(QStringLiteral("The image tile %1 is missing.").arg(id)));
        const auto header = readHeader(bytesOf(*data));
        if (!header)
            return std::unexpected(error(QStringLiteral("The image tile %1: %2").arg(id).arg(header.error().message)));
        if (header->flags & kHasColourTable)
            return std::unexpected(error(QStringLiteral("The image tile %1 has its own colour table.").arg(id)));
        return &m_tiles.emplace(id, Tile{*data, *header}).first->second;
    }

private:
    const TileBitmap& m_fetch;
    std::map<std::uint16_t, Tile> m_tiles;
};

// The tiles row by row, as the record names them.
struct TileGrid {
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::vector<const Tile*> tiles;

    const Tile& at(std::size_t row, std::size_t column) const { return *tiles[row * columns + column]; }
};

std::expected<TileGrid, PalmError> readGrid(Bytes multiImage, Tiles& tiles)
{
    ByteReader in(multiImage);
    const auto columns = in.be16(), rows = in.be16();
    if (!columns || !rows || !in.sliceAt(in.offset(), std::size_t(*columns) * *rows * 2))
        return std::unexpected(error(QStringLiteral("The multi-image record is cut short.")));
    if (*columns == 0 || *rows == 0)
        return std::unexpected(error(QStringLiteral("The multi-image record names no tiles.")));
    TileGrid grid{*columns, *rows, {}};
    grid.tiles.reserve(grid.columns * grid.rows);
    while (grid.tiles.size() < grid.columns * grid.rows) {
        const auto tile = tiles.tile(*in.be16());
        if (!tile)
            return std::unexpected(tile.error());
        grid.tiles.push_back(*tile);
    }
    return grid;
}

// The built bitmap's header: the sizes of the whole, the kind of the last tile read.
QByteArray builtHeader(const Header& last, std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerRow)
{
    const auto be16 = [](std::uint32_t value) {
        return QByteArray{1, char(value >> 8)} + char(value & 0xFF);
    };
    QByteArray out = be16(width) + be16(height) + be16(bytesPerRow) + be16(last.flags);
    out += char(last.bitsPerPixel);
    out += char(last.version);
    out += QByteArray(2, '\0');
    out += char(last.transparentIndex);
    out += char(last.compressionType);
    out += QByteArray(2, '\0');
    if (last.directColour())
        out += QByteArray{1, char(last.redBits)} + char(last.greenBits) + char(last.blueBits) + QByteArray(5, '\0');
    return out;
}

// The pixel data: each tile row for as many lines as its first tile is high, each line the
// stored bytes of every tile of the row side by side. The tiles are not decompressed.
std::expected<QByteArray, PalmError> joinedRows(const TileGrid& grid, QByteArray out)
{
    std::uint64_t copies = 0, bytes = 0;
    for (std::size_t row = 0; row < grid.rows; ++row) {
        std::uint64_t rowBytes = 0;
        for (std::size_t column = 0; column < grid.columns; ++column)
            rowBytes += grid.at(row, column).header.bytesPerRow;
        copies += std::uint64_t(grid.at(row, 0).header.height) * grid.columns;
        bytes += grid.at(row, 0).header.height * rowBytes;
    }
    if (copies > kMaxPixels || bytes > kMaxBitmapBytes)
        return std::unexpected(error(QStringLiteral("The tiled image is too large.")));
    out.reserve(out.size() + qsizetype(bytes));
    for (std::size_t row = 0; row < grid.rows; ++row)
        for (std::size_t line = 0; line < grid.at(row, 0).header.height; ++line)
            for (std::size_t column = 0; column < grid.columns; ++column) {
                const Tile& tile = grid.at(row, column);
                const auto stored = ByteReader(tile.data).sliceAt(tile.header.size() + line * tile.header.bytesPerRow,
                                                                  tile.header.bytesPerRow);
                if (!stored)
                    return std::unexpected(error(QStringLiteral("An image tile's data ends before its last row.")));
                out.append(reinterpret_cast<const char*>(stored->data()), qsizetype(stored->size()));
            }
    return out;
}

} // namespace

std::expected<QByteArray, PalmError> TranscribePalmImageToJPEG(Bytes bitmap)
{
    const auto header = readHeader(bitmap);
    if (!header)
        return std::unexpected(header.error());
    const Header& h = *header;
    if (auto kind = checkKind(h); !kind)
        return std::unexpected(kind.error());
    const Bytes data = bitmap.subspan(h.size());
    if (auto size = checkSize(h, data.size()); !size)
        return std::unexpected(size.error());

    RowReader rows(h, data);
    QByteArray jpeg;
    if (!compressRows(h, rows, jpeg))
        return std::unexpected(error(QStringLiteral("The image's data is damaged or ends before its last row.")));
    return jpeg;
}

std::expected<QByteArray, PalmError> multiImageBitmap(Bytes multiImage, const TileBitmap& tile)
{
    Tiles tiles(tile);
    const auto grid = readGrid(multiImage, tiles);
    if (!grid)
        return std::unexpected(grid.error());
    // The sums start again at every row, so the last row's widths and bytes per row are the ones
    // the whole takes; the height adds up the last tile of each row.
    std::uint32_t width = 0, bytesPerRow = 0, height = 0;
    for (std::size_t row = 0; row < grid->rows; ++row) {
        width = bytesPerRow = 0;
        for (std::size_t column = 0; column < grid->columns; ++column) {
            width += grid->at(row, column).header.width;
            bytesPerRow += grid->at(row, column).header.bytesPerRow;
        }
        height += grid->at(row, grid->columns - 1).header.height;
    }
    if (width > 0xFFFF || height > 0xFFFF || bytesPerRow > 0xFFFF)
        return std::unexpected(error(QStringLiteral("The tiled image is too large.")));
    const Header& last = grid->tiles.back()->header;
    return joinedRows(*grid, builtHeader(last, width, height, bytesPerRow));
}

} // namespace formats::palm
