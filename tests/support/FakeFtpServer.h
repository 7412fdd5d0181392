#pragma once
// A scripted FTP server of our own for the replies no real server gives on demand: odd
// greetings, PASV answers naming other hosts, four-digit codes, silence, lines without end.
// It serves one control connection on a thread, step by step, and is strict: a command line
// other than the one the script expects next is recorded as a fault and ends the session.
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <thread>

namespace testsupport {

class FakeFtpServer {
public:
    struct Step {
        enum Kind {
            Send,        // these bytes on the control connection, as they stand
            Expect,      // this command line (without its CRLF) from the client
            Passive,     // a data listener; the reply with "{p1}" and "{p2}" as its port's numbers
            DataSend,    // accept the data connection, send these bytes, close it
            DataReceive, // accept the data connection, keep what comes until the client closes
            DataHold,    // accept the data connection, say nothing on it until the client closes
            Flood,       // bytes without a line end until the client goes (or this many bytes)
            Pause,       // say nothing for `count` milliseconds
            Hold,        // say nothing until the client closes
            Close,       // close the control connection
        };
        Kind kind;
        QByteArray bytes;
        qsizetype count = 0;
    };

    explicit FakeFtpServer(QList<Step> script);
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    quint16 port() const { return m_port; }
    // Waits for the script to end (the client closed, or a fault), then what went wrong and
    // what came on data connections.
    QStringList faults();
    QByteArray received();
    // Bytes of a Flood step the client took before it went.
    qsizetype flooded();

private:
    void run(QList<Step> script);
    bool runStep(int control, const Step& step);

    int m_listener = -1;
    int m_dataListener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QStringList m_faults;
    QByteArray m_received;
    qsizetype m_flooded = 0;
    std::thread m_thread;
};

} // namespace testsupport
