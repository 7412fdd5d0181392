// libFuzzer target over the FTP LIST parser: the first byte chooses the account's encoding and
// the size of the chunks the data connection delivers, the rest is the listing. Chunked it must
// give what it gives at once, and a name it accepts as a path component must be one.
#include "SFTP/FTPListing.h"

#include <QTimeZone>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Listed {
    QList<ftp::FtpResource> entries;
    QStringList problems;
};

Listed list(QByteArrayView bytes, quint32 encoding, qsizetype chunk)
{
    static const QDateTime now(QDate(2026, 12, 18), QTime(5, 0), QTimeZone::utc());
    ftp::FtpListingParser parser(encoding, now);
    Listed listed;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        parser.append(bytes.sliced(at, std::min(chunk, bytes.size() - at)));
        listed.entries += parser.takeEntries();
    }
    parser.finish();
    listed.entries += parser.takeEntries();
    for (const auto& p : parser.problems())
        listed.problems.append(p.message);
    return listed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static constexpr quint32 encodings[] = {ftp::FtpDefaultEncoding, 4, 12, 5};
    const quint32 encoding = encodings[data[0] & 3];
    const qsizetype chunk = (data[0] >> 2) + 1;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const Listed once = list(bytes, encoding, std::max<qsizetype>(bytes.size(), 1));
    const Listed chunked = list(bytes, encoding, chunk);
    if (!(once.entries == chunked.entries) || once.problems != chunked.problems)
        std::abort();
    for (const auto& entry : once.entries) {
        const auto component = ftp::pathComponentForName(entry.name);
        if (component && (component->isEmpty() || *component == u"." || *component == u".."
                          || component->contains(u'/') || component->contains(QChar(u'\0'))))
            std::abort();
    }
    return 0;
}
