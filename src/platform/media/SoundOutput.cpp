#include "platform/media/SoundOutput.h"

#include "platform/foundation/Localization.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// The sockets a PulseAudio client tries (PipeWire serves the same ones): PULSE_SERVER's when it
// names a local one, else the session's and the system-wide server's. Empty when PULSE_SERVER
// names a server elsewhere.
QStringList pulseSockets()
{
    const QString server = qEnvironmentVariable("PULSE_SERVER");
    if (!server.isEmpty()) {
        if (server.startsWith(QLatin1String("unix:")))
            return {server.mid(5)};
        return server.startsWith(QLatin1Char('/')) ? QStringList{server} : QStringList{};
    }
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStringLiteral("/run/user/%1").arg(::getuid());
    return {runtime + QStringLiteral("/pulse/native"), QStringLiteral("/run/pulse/native")};
}

// A socket file may outlive its server: only a connection tells.
bool answers(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

std::optional<QString> whySoundCannotBePlayed()
{
    if (!QMediaDevices::audioOutputs().isEmpty())
        return std::nullopt;
    const QStringList sockets = pulseSockets();
    // A server elsewhere (over the network) cannot be asked here; it is taken to be there.
    if (!sockets.isEmpty() && std::none_of(sockets.begin(), sockets.end(), answers))
        return foundation::localizedString(
            "No sound server is running (PulseAudio, or PipeWire with its PulseAudio service), so sounds, "
            "slide-show music and reading aloud cannot be heard.");
    return foundation::localizedString(
        "The sound server has no output device, so sounds, slide-show music and reading aloud cannot be heard.");
}

void noteSoundIsToBePlayed()
{
    static bool told = false;
    if (told)
        return;
    const std::optional<QString> why = whySoundCannotBePlayed();
    if (!why)
        return;
    told = true;
    foundation::NotificationCenter::defaultCenter().post(SoundCannotBePlayedNotification, *why);
}

} // namespace media
