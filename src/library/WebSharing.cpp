/*
 * Turns a sheet button or a mode name into a running web server and the texts that say where to
 * reach it. One table ties each mode to its name, button and label, so lookups in either direction
 * agree. A start ends the previous server, then needs an address, then a listening server, and
 * gives up at the first that fails.
 */
#include "library/WebSharing.h"

#include "platform/foundation/Localization.h"
#include "platform/system/IdleTimer.h"

#include <array>

using foundation::localizedString;

namespace {

constexpr quint16 kSharingPort = 8080;
const QString kServiceType = QStringLiteral("_http._tcp.");

struct ModeText {
    WebSharing::Mode mode;
    const char* name;
    const char* button;
    const char* label;
};

// In the sheet's order.
constexpr std::array<ModeText, 3> kModes{{
    {WebSharing::ShareChecked, "checked", "Share Selected Files", "Sharing Selected @ http://%1:%2/"},
    {WebSharing::ShareAll, "all", "Share All Files", "Sharing All @ http://%1:%2/"},
    {WebSharing::SharePhotos, "photos", "Share Photo Library", "Sharing Photo Lib @ http://%1:%2/"},
}};

const ModeText& textOf(int mode)
{
    for (const ModeText& text : kModes) {
        if (text.mode == mode)
            return text;
    }
    return kModes.back(); // any other value reads as the photo library
}

} // namespace

QStringList WebSharing::sheetButtons(bool hasAlbums)
{
    QStringList buttons;
    for (const ModeText& text : kModes) {
        // Only the last row can drop out, so a button's index stays equal to its row in kModes,
        // which modeForButton relies on.
        if (text.mode != SharePhotos || hasAlbums)
            buttons << localizedString(QString::fromLatin1(text.button));
    }
    return buttons;
}

// With albums the sheet has 4 buttons and index 2 is the photo library; without them it has 3, and
// index 2 fails the test against 3 - 1 and gives none.
std::optional<WebSharing::Mode> WebSharing::modeForButton(int buttonIndex, int numberOfButtons)
{
    // The last button is Cancel: with no albums the photo library's place is Cancel's.
    if (buttonIndex < 0 || buttonIndex >= numberOfButtons - 1 || buttonIndex >= int(kModes.size()))
        return std::nullopt;
    return kModes[buttonIndex].mode;
}

QString WebSharing::shareLabel(int mode, const QString& address, quint16 port)
{
    // The first arg fills %1 and the second %2, so a translation has to keep the address as %1 and
    // the port as %2.
    return localizedString(QString::fromLatin1(textOf(mode).label)).arg(address).arg(port);
}

QString WebSharing::modeName(Mode mode) { return QString::fromLatin1(textOf(mode).name); }

std::optional<WebSharing::Mode> WebSharing::modeNamed(const QString& name)
{
    for (const ModeText& text : kModes) {
        if (name == QLatin1String(text.name))
            return text.mode;
    }
    return std::nullopt;
}

WebSharing::WebSharing(Platform platform)
    : m_platform(std::move(platform))
{
}

WebSharing::~WebSharing() { stop(); }

std::expected<WebSharing::Labels, WebSharing::Error> WebSharing::start(Mode mode)
{
    // The new server asks for the same port, so the old one ends first; a failure below leaves
    // sharing off even if it was on before.
    stop();
    const QString address = wifiAddress();
    if (address.isEmpty()) {
        return std::unexpected(Error{localizedString(QStringLiteral("Network Connection Error")),
                                     localizedString(QStringLiteral("No network address to share on was found. "
                                                                    "Connect to a Wi-Fi network and try again."))});
    }
    // The photo library's pages serve pictures, not files: the root is not used then.
    m_settings = {kServiceType,
                  mode == SharePhotos ? QUrl::fromLocalFile(QString()) : QUrl::fromLocalFile(m_platform.documentsDirectory),
                  m_platform.hostName, kSharingPort};
    m_server = m_platform.makeServer();
    if (const auto started = m_server->start(m_settings); !started) {
        m_server.reset();
        return std::unexpected(Error{localizedString(QStringLiteral("Could not start server")), started.error()});
    }
    m_sharing = true;
    if (m_platform.idleTimer)
        m_platform.idleTimer->setDisabled(this, true);
    Labels labels{shareLabel(mode, address, m_server->port()), QString()};
    if (const QString name = m_server->publishedName(); !name.isEmpty())
        labels.bonjour = localizedString(QStringLiteral("Bonjour @ http://%1:%2/")).arg(name).arg(m_server->port());
    return labels;
}

// Works without a running server too, as start and the destructor call it in any state. The idle
// timer must outlive this object.
void WebSharing::stop()
{
    if (m_server)
        m_server->stop();
    m_server.reset();
    m_sharing = false;
    if (m_platform.idleTimer)
        m_platform.idleTimer->setDisabled(this, false);
}

bool WebSharing::isSharing() const { return m_sharing; }

QString WebSharing::wifiAddress() const { return m_platform.wifiAddress ? m_platform.wifiAddress() : QString(); }

// Ownership stays here: the pointer is invalid after the next stop or start.
WebSharing::Server* WebSharing::httpServer() const { return m_server.get(); }

const WebSharing::ServerSettings& WebSharing::serverSettings() const { return m_settings; }
