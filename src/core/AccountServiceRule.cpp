#include "core/AccountServiceRule.h"

#include "core/BuildSettings.h"

#include <QUrl>

namespace AccountServiceRule {

namespace {

// The build settings list the preset hosts by slot; the slot's own address may carry a
// folder of the public test account, which is no part of the service's root.
QString rootOfSlot(int slot)
{
    const QString host = QUrl(BuildSettings::webDavPresetAddress(slot)).host();
    return host.isEmpty() ? QString() : QStringLiteral("https://") + host + QLatin1Char('/');
}

} // namespace

QString presetAddress(const QString& serviceName)
{
    if (serviceName == QLatin1String("mobileme (iDisk)"))
        return rootOfSlot(0);
    if (serviceName == QLatin1String("myDisk"))
        return rootOfSlot(1);
    if (serviceName == QLatin1String("SwissDisk"))
        return rootOfSlot(2);
    if (serviceName == QLatin1String("myDrive"))
        return rootOfSlot(3);
    if (serviceName == QLatin1String("iCloud"))
        return BuildSettings::iCloudWebDavAddress();
    return QString();
}

QList<Prefix> prefixes()
{
    const auto named = [](const char* name) {
        return Prefix{presetAddress(QString::fromLatin1(name)), QString::fromLatin1(name)};
    };
    return {named("mobileme (iDisk)"),
            {QStringLiteral("/"), QStringLiteral("Dropbox")},
            {QStringLiteral("ftp://"), QStringLiteral("FTP")},
            {QStringLiteral("sftp://"), QStringLiteral("SFTP")},
            named("iCloud"),
            named("SwissDisk"),
            named("myDisk"),
            named("myDrive")};
}

QString serviceNameForAddress(const QString& address)
{
    for (const Prefix& p : prefixes())
        // A preset whose host the build left out must not match every address.
        if (!p.prefix.isEmpty() && address.startsWith(p.prefix, Qt::CaseSensitive))
            return p.serviceName;
    return QString::fromLatin1(kOtherWebDav);
}

} // namespace AccountServiceRule
