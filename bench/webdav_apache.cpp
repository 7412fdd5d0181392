// Apache httpd with mod_dav, set up as the WebDAV tests set it up, for the WebDAV benchmarks:
// it runs in <folder> until this program is sent SIGTERM or SIGINT, then stops it.
//   webdav_apache <folder>
// Prints "listening <port> <document root>" once httpd answers.
#include "support/WebDavServers.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: webdav_apache <folder>\n");
        return 2;
    }
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    QString why;
    const auto apache = testsupport::ApacheWebDav::start(QString::fromLocal8Bit(argv[1]), &why);
    if (!apache) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    // Blocked only once httpd runs: it would inherit the mask. The scripts send no stop before
    // the line below.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::printf("listening %u %s\n", unsigned(apache->port()), qPrintable(apache->documentRoot()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stops, &signal);
    return 0;
}
