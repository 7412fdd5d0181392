/*
 * Issues digest challenges and checks the answers to them, with a basic variant that keeps no
 * state. challenge() stores each nonce it hands out in nonces_; check() recomputes the client's
 * hash from the looked-up password, then finds that nonce and requires a higher request count than
 * last time. Both drop expired nonces before touching the table. Since the hash is compared first,
 * Stale goes only to a client whose answer was right.
 */
#include "platform/httpserver/DigestAuth.h"

#include "platform/foundation/Clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace httpserver {

namespace {

// How long a nonce stays good, and how many may be outstanding at once.
constexpr qint64 nonceLifetimeSeconds = 300;
constexpr qsizetype maxNonces = 4096;

QByteArray md5Hex(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// Compares without stopping at the first difference, so that timing tells nothing.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray quoted(const QString& text)
{
    QByteArray out = text.toUtf8();
    // Backslashes go first; the other way round, those added before quotes would be doubled. a"b
    // becomes a\"b.
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// The value starting at `i`, quoted or not; `i` ends after it.
QByteArray parameterValue(const QByteArray& text, qsizetype& i)
{
    QByteArray value;
    if (i < text.size() && text[i] == '"') {
        for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
        // Steps over the closing quote. When that quote is missing, i ends one past the size, so
        // callers must test it with <.
        ++i;
        return value;
    }
    while (i < text.size() && text[i] != ',')
        value += text[i++];
    return value.trimmed();
}

} // namespace

QHash<QByteArray, QByteArray> digestParameters(const QByteArray& authorization)
{
    QHash<QByteArray, QByteArray> params;
    const QByteArray text = authorization.trimmed();
    if (!text.toLower().startsWith("digest "))
        return params;
    // Parsing starts after the seven characters of "digest ", in the text as sent, since values
    // keep their case.
    qsizetype i = 7;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ','))
            ++i;
        const qsizetype equals = text.indexOf('=', i);
        if (equals < 0)
            break;
        const QByteArray name = text.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        while (i < text.size() && text[i] == ' ')
            ++i;
        // A name given twice keeps its last value.
        params.insert(name, parameterValue(text, i));
    }
    return params;
}

DigestAuth::DigestAuth(foundation::Clock& clock) : clock_(clock) {}

QByteArray DigestAuth::challenge(const QString& realm, bool stale)
{
    dropExpired();
    // With 4096 nonces still live, all are forgotten to bound the table. A client holding one gets
    // Stale for its next right answer.
    if (nonces_.size() >= maxNonces)
        nonces_.clear();
    QByteArray raw(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    const QByteArray nonce = raw.toHex();
    nonces_.insert(nonce, Nonce{clock_.now(), 0});
    QByteArray value = "Digest realm=" + quoted(realm) + ", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + '"';
    if (stale)
        value += ", stale=true";
    return value;
}

DigestAuth::Result DigestAuth::check(const QByteArray& authorization, const QByteArray& method,
                                     const QByteArray& target, const QString& realm,
                                     const PasswordLookup& passwordForUser)
{
    const auto p = digestParameters(authorization);
    // Absent parameters read as empty, so a missing qop is refused, while algorithm may be left
    // out. The uri must match the target byte for byte, which ties the answer to this request.
    if (p.isEmpty() || p.value("realm") != realm.toUtf8() || p.value("uri") != target
        || p.value("qop") != "auth" || (p.contains("algorithm") && p.value("algorithm").toUpper() != "MD5"))
        return Result::Refused;
    const QString password = passwordForUser(QString::fromUtf8(p.value("username")));
    if (password.isNull())
        return Result::Wrong;
    const QByteArray ha1 = md5Hex(p.value("username") + ':' + p.value("realm") + ':' + password.toUtf8());
    const QByteArray ha2 = md5Hex(method + ':' + p.value("uri"));
    // nc is hashed as the text sent, not as the number parsed below.
    const QByteArray expected = md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':'
                                       + p.value("cnonce") + ":auth:" + ha2);
    if (!sameBytes(expected, p.value("response").toLower()))
        return Result::Wrong;
    // The answer is right; the nonce must still be ours and its count new.
    dropExpired();
    auto nonce = nonces_.find(p.value("nonce"));
    if (nonce == nonces_.end())
        return Result::Stale;
    bool ok = false;
    const quint64 count = p.value("nc").toULongLong(&ok, 16);
    // Gaps are allowed, repeats are not: after 5, a count of 7 passes and 6 is then refused.
    if (!ok || count <= nonce->lastCount)
        return Result::Refused;
    nonce->lastCount = count;
    return Result::Granted;
}

void DigestAuth::dropExpired()
{
    const QDateTime now = clock_.now();
    // A nonce exactly 300 seconds old still counts.
    nonces_.removeIf([&](const auto& entry) { return entry.value().issued.secsTo(now) > nonceLifetimeSeconds; });
}

QByteArray DigestAuth::basicChallenge(const QString& realm) { return "Basic realm=" + quoted(realm); }

DigestAuth::Result DigestAuth::checkBasic(const QByteArray& authorization, const PasswordLookup& passwordForUser)
{
    const QByteArray text = authorization.trimmed();
    if (!text.toLower().startsWith("basic "))
        return Result::Refused;
    const QByteArray decoded = QByteArray::fromBase64(text.mid(6).trimmed());
    // The first colon splits, so a password may hold colons: "ann:a:b" is user ann with password
    // a:b.
    const qsizetype colon = decoded.indexOf(':');
    if (colon < 0)
        return Result::Refused;
    const QString password = passwordForUser(QString::fromUtf8(decoded.left(colon)));
    return !password.isNull() && sameBytes(password.toUtf8(), decoded.mid(colon + 1)) ? Result::Granted : Result::Wrong;
}

} // namespace httpserver
