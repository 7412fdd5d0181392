#include "exchange/HttpAddress.h"

namespace exchange {

namespace {

constexpr qsizetype kShortestAddress = 6;

bool startsWithWebOrFileScheme(const QString& text)
{
    for (const char* scheme : {"file://", "http://", "https://"})
        if (text.startsWith(QLatin1String(scheme)))
            return true;
    return false;
}

// As a path: trailing slashes do not count, and a query or fragment is just more text.
QString lastPathComponent(const QString& text)
{
    qsizetype end = text.size();
    while (end > 1 && text.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = text.left(end);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

std::optional<QString> handedOverAddress(const QUrl& url)
{
    const QString text = url.toString();
    if (text.size() < kShortestAddress)
        return std::nullopt;
    if (startsWithWebOrFileScheme(text))
        return text;
    return QStringLiteral("http") + text.mid(2);
}

TypedFileName downloadedFileName(const QString& text)
{
    const QString component = lastPathComponent(text);
    TypedFileName name = typedFileName(component);
    // The extension names the library file; a backslash or NUL there must not reach a path.
    if (name.ext.contains(QLatin1Char('\\')) || name.ext.contains(QChar(0)))
        return {component, QString()};
    return name;
}

} // namespace exchange
