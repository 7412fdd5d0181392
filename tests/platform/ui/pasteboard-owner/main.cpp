// Puts a file on the clipboard through the pasteboard and keeps it there, so that other
// programs on the same display can read it: pasteboard-owner <type identifier> <file>.
// Prints "ready" once the clipboard is set; quits when its standard input closes.
#include "platform/ui/Pasteboard.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    if (!ui::Pasteboard::generalPasteboard().setDataForPasteboardType(file.readAll(), QString::fromLocal8Bit(argv[1])))
        return 4;
    std::puts("ready");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
