/*
 * Hands out strings read once from a JSON resource compiled into the program. Every getter goes
 * through values(), which loads the resource on the first call and keeps the result until the
 * program ends, so callers need no set-up call. Some getters return a string just as it was read;
 * others put a scheme and a path around a stored host. A key that is absent, or whose value is no
 * string, gives an empty text and no error.
 */
#include "core/BuildSettings.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// Stands at global scope because Q_INIT_RESOURCE declares a function that must be found there;
// moved into the namespace, it would not link.
static void initBuildSettingsResource()
{
    // The resource lives in a static library, which the linker would otherwise leave out.
    Q_INIT_RESOURCE(core);
}

namespace BuildSettings {
namespace {

// webDavHosts, dictionaryHost, translationHost and iCloudHost are kept without a scheme, since the
// getters put one in front.
struct Values {
    QStringList webDavHosts;
    QString login;
    QString password;
    QString dictionaryHost;
    QString translationHost;
    QString translationService;
    QString speechService;
    QString webMailHost;
    QString searchPage;
    QString encyclopedia;
    QString iCloudHost;
    QString makerSite;
    QString aboutPage;
    QString productPage;
    QString mapService;
    QString bundleIdentifier;
    QString newsStartPage;
    QString tasksPage;
    QString googleSignUpPage;
};

const Values& values()
{
    // A local static is initialised once even when several threads arrive together, and is
    // read-only afterwards, so the getters need no lock.
    static const Values v = [] {
        // Has to come before the file is opened: until the resource is registered, the ":/" path
        // does not exist and the program would stop below.
        initBuildSettingsResource();
        Values out;
        QFile file(QStringLiteral(":/build-settings.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("build settings missing from the program's resources");
        // Malformed JSON does not stop the program: the document is then null, its object empty,
        // and all the values come out empty.
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        // The order in the array is the slot number. An entry that is no string still adds an
        // empty host, so later slots keep their places.
        for (const auto& h : o.value(QStringLiteral("webDavPresetHosts")).toArray())
            out.webDavHosts << h.toString();
        out.login = o.value(QStringLiteral("publicTestAccountLogin")).toString();
        out.password = o.value(QStringLiteral("publicTestAccountPassword")).toString();
        out.dictionaryHost = o.value(QStringLiteral("dictionaryHost")).toString();
        out.translationHost = o.value(QStringLiteral("translationHost")).toString();
        out.translationService = o.value(QStringLiteral("translationServiceAddress")).toString();
        out.speechService = o.value(QStringLiteral("speechServiceAddress")).toString();
        out.webMailHost = o.value(QStringLiteral("webMailHost")).toString();
        out.searchPage = o.value(QStringLiteral("searchPageAddress")).toString();
        out.encyclopedia = o.value(QStringLiteral("encyclopediaAddress")).toString();
        out.iCloudHost = o.value(QStringLiteral("iCloudWebDavHost")).toString();
        out.makerSite = o.value(QStringLiteral("makerSite")).toString();
        out.aboutPage = o.value(QStringLiteral("aboutPageAddress")).toString();
        out.productPage = o.value(QStringLiteral("productPage")).toString();
        out.mapService = o.value(QStringLiteral("mapService")).toString();
        out.bundleIdentifier = o.value(QStringLiteral("bundleIdentifier")).toString();
        out.newsStartPage = o.value(QStringLiteral("newsStartPage")).toString();
        out.tasksPage = o.value(QStringLiteral("tasksPage")).toString();
        out.googleSignUpPage = o.value(QStringLiteral("googleSignUpPage")).toString();
        return out;
    }();
    return v;
}

} // namespace

QString webDavPresetAddress(int slot)
{
    const Values& v = values();
    // The bound is the number of hosts read: with two hosts, slots 0 and 1 give an address, while
    // -1 and 2 give an empty text.
    if (slot < 0 || slot >= v.webDavHosts.size())
        return QString();
    QString address = QStringLiteral("https://") + v.webDavHosts.at(slot) + QLatin1Char('/');
    if (slot == 1) // the public test account's own folder
        address += v.login + QLatin1Char('/');
    return address;
}

QString publicTestAccountLogin() { return values().login; }
QString publicTestAccountPassword() { return values().password; }
QString dictionaryAddress() { return QStringLiteral("http://") + values().dictionaryHost + QStringLiteral("/dictionary"); }
QString translationAddress() { return QStringLiteral("http://") + values().translationHost; }
QString translationServiceAddress() { return values().translationService; }
QString speechServiceAddress() { return values().speechService; }
QString webMailHost() { return values().webMailHost; }
QString searchPageAddress() { return values().searchPage; }
QString encyclopediaAddress() { return values().encyclopedia; }
QString iCloudWebDavAddress() { return QStringLiteral("https://") + values().iCloudHost + QLatin1Char('/'); }
QString makerSiteAddress() { return values().makerSite; }
QString productPageAddress() { return values().productPage; }
QString mapServiceAddress() { return values().mapService; }
QString bundleIdentifier() { return values().bundleIdentifier; }
QString aboutPageAddress() { return values().aboutPage; }
QString newsStartPage() { return values().newsStartPage; }
QString tasksPageAddress() { return values().tasksPage; }
QString googleSignUpAddress() { return values().googleSignUpPage; }

} // namespace BuildSettings
