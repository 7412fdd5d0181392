#pragma once
// An account's service follows from its address: the five named WebDAV services are known by
// their root addresses, Dropbox by a path and the file-transfer services by their schemes. One
// rule serves the account editor and the conversion of the accounts an older version kept in
// its settings, so an account is filed under the same service however it came to be.
#include <QList>
#include <QString>

namespace AccountServiceRule {

struct Prefix {
    QString prefix;
    QString serviceName;
};

// In the order they are tried; the first whose whole prefix begins the address wins.
QList<Prefix> prefixes();
// The address a new account of one of the five named WebDAV services starts from; empty for
// any other service name.
QString presetAddress(const QString& serviceName);
// Exact and case-sensitive; an address no prefix begins is a WebDAV server of the user's own.
QString serviceNameForAddress(const QString& address);

inline constexpr char kOtherWebDav[] = "Other WebDAV";

} // namespace AccountServiceRule
