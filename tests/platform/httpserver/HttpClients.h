#pragma once
// Real clients of the web server for its tests: curl, python3 and a raw socket (through
// python3), each run as a process while the test's main loop keeps the server going.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace httptest {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end, feeding it `input`, while the main loop turns.
ToolRun run(const QString& program, const QStringList& args, const QByteArray& input = {});
// curl -s with the arguments given.
ToolRun curl(const QStringList& args);
// python3 running `script` with the arguments given.
ToolRun python(const QString& script, const QStringList& args = {}, const QByteArray& input = {});

struct RawReply {
    QByteArray bytes; // everything the server sent
    bool closed = false; // the server closed the connection (else it sat idle for `idleSeconds`)
};
// Sends `request` as is on a new connection and reads what comes back.
RawReply raw(quint16 port, const QByteArray& request, double idleSeconds = 1.0);

QString url(quint16 port, const QString& path);

// The head of the first answer in `bytes`, up to the blank line.
QByteArray headOf(const QByteArray& bytes);
// The value of a header in a head; null when absent.
QByteArray headerValue(const QByteArray& head, const QByteArray& name);
// The header names of a head, in order.
QList<QByteArray> headerNames(const QByteArray& head);
// How many answers (status lines) `bytes` holds.
int answerCount(const QByteArray& bytes);

} // namespace httptest
