/*
 * Runs outside programs as HTTP clients of a server living in this same process, and picks their
 * replies apart. The curl, python and raw helpers all end in run, which turns the event loop while
 * the child works, because a plain blocking wait would keep the server from answering it. The
 * header helpers are plain byte searches over what came back.
 */
#include "HttpClients.h"

#include "support/EventLoop.h"

#include <QProcess>

namespace httptest {

ToolRun run(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted())
        return {-1, {}, program.toUtf8() + " did not start"};
    process.write(input);
    // Closing the child's stdin gives it end of file; the script in raw reads stdin to its end
    // before it sends.
    process.closeWriteChannel();
    testsupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(120));
    if (process.state() != QProcess::NotRunning) {
        // The kill needs its own wait, so that the process has ended before its output is
        // collected and the QProcess destroyed.
        process.kill();
        process.waitForFinished();
        return {-1, process.readAllStandardOutput(), "timed out"};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

ToolRun curl(const QStringList& args) { return run(QStringLiteral("curl"), QStringList{"-s"} + args); }

ToolRun python(const QString& script, const QStringList& args, const QByteArray& input)
{
    return run(QStringLiteral("python3"), QStringList{"-c", script} + args, input);
}

RawReply raw(quint16 port, const QByteArray& request, double idleSeconds)
{
    static const QString script = QStringLiteral(R"py(
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
s.sendall(sys.stdin.buffer.read())
s.settimeout(float(sys.argv[2]))
out, closed = b"", False
try:
    while True:
        b = s.recv(65536)
        if not b:
            closed = True
            break
        out += b
except socket.timeout:
    pass
except ConnectionResetError:
    closed = True
sys.stdout.buffer.write(out)
sys.exit(0 if closed else 3)
)py");
    const ToolRun r = python(script, {QString::number(port), QString::number(idleSeconds)}, request);
    // Exit code 0 means closed and 3 means idle; a script that failed or never started also counts
    // as not closed.
    return {r.out, r.exitCode == 0};
}

QString url(quint16 port, const QString& path) { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

QByteArray headOf(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    // The +2 keeps the line break of the last header: "A: b\r\n\r\n" gives "A: b\r\n".
    return end < 0 ? bytes : bytes.left(end + 2);
}

QByteArray headerValue(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The first match wins, and colon > 0 passes over lines without a name.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QList<QByteArray> headerNames(const QByteArray& head)
{
    QList<QByteArray> names;
    // mid(1) drops the status line.
    for (const QByteArray& line : head.split('\n').mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            names.append(line.left(colon));
    }
    return names;
}

int answerCount(const QByteArray& bytes) { return int(bytes.count("HTTP/1.1 ")); }

} // namespace httptest
