// libFuzzer target over the FTP reply reader: the input is what a server sends on the control
// connection. Read at once and byte by byte it must give the same replies and errors, and the
// reader must never hold more than its bound of one line.
#include "SFTP/FTPReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Results {
    QList<unsigned> codes;
    QList<QByteArray> bytes;
    QStringList errors;
};

void drain(ftp::FtpReplyReader& reader, Results& results)
{
    while (auto reply = reader.takeReply()) {
        if (*reply) {
            results.codes.append((*reply)->code);
            results.bytes.append((*reply)->bytes);
        } else {
            results.errors.append(reply->error().message);
            results.codes.append(0);
        }
    }
    if (reader.pendingBytes() > ftp::FtpReplyReader::maxLineBytes + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    ftp::FtpReplyReader atOnce;
    Results once;
    atOnce.append(input);
    drain(atOnce, once);

    ftp::FtpReplyReader byByte;
    Results bytewise;
    for (qsizetype i = 0; i < input.size(); ++i) {
        byByte.append(input.sliced(i, 1));
        drain(byByte, bytewise);
    }
    if (once.codes != bytewise.codes || once.bytes != bytewise.bytes || once.errors != bytewise.errors
        || atOnce.pendingBytes() != byByte.pendingBytes())
        std::abort();
    // Every line alone, as the session takes them.
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype lf = input.indexOf('\n', at);
        const qsizetype end = lf < 0 ? input.size() : lf + 1;
        std::optional<unsigned> code;
        std::optional<ftp::FtpError> error;
        (void)ftp::parseLineIsAtEnd(input.sliced(at, end - at), code, error);
        if ((code && *code > 999) || (code && error))
            std::abort();
        at = end;
    }
    return 0;
}
