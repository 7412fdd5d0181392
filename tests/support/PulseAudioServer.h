#pragma once
// A PulseAudio server of the test's own, so that players play for real on a machine without
// sound hardware or a desktop session (CI): one null sink, whose monitor a test records to see
// that sound arrived. It runs in the test's temporary folder in per-user mode (also as root,
// where it only warns), is started by the constructor and stopped by its pid in the destructor.
// While it lives, PULSE_SERVER names it to this process.
//
// Qt reads the sound devices once in a process, the first time a player or a device list asks:
// a case that plays must claim the process first (claimSoundDevices), before any player is made.
// CTest runs each case in a process of its own.
#include "support/EventLoop.h"
#include "support/ScopedEnv.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace testsupport {

// Nothing when this case is the first of its process to read the sound devices; else why it
// cannot run here.
inline std::optional<std::string> claimSoundDevices()
{
    static bool claimed = false;
    if (!std::exchange(claimed, true))
        return std::nullopt;
    return "Qt has read the sound devices for an earlier case of this process: run this case alone "
           "(--gtest_filter), as CTest does";
}

// In a test body: skips a case that cannot run in this process (fails it under CI, which runs
// every case alone).
#define TD_CLAIM_SOUND_DEVICES()                                                                                       \
    do {                                                                                                               \
        if (const auto busy = testsupport::claimSoundDevices()) {                                                      \
            if (!qEnvironmentVariableIsEmpty("CI"))                                                                    \
                FAIL() << *busy;                                                                                       \
            GTEST_SKIP() << *busy;                                                                                     \
        }                                                                                                              \
    } while (0)

class PulseAudioServer {
public:
    static constexpr const char* kSink = "tessadrive_test_sink";

    explicit PulseAudioServer(const QString& folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder + "/run");
        QDir().mkpath(folder + "/state");
        QFile::setPermissions(folder + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", folder);
        environment.insert("XDG_RUNTIME_DIR", folder + "/run");
        environment.insert("PULSE_RUNTIME_PATH", folder + "/run");
        environment.insert("PULSE_STATE_PATH", folder + "/state");
        environment.remove("PULSE_SERVER");
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // No configuration file: only the modules named here, a socket any client of this
        // machine may use, and no exit when idle.
        m_process.start("pulseaudio",
                        {"-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--disable-shm=yes", "--log-target=stderr", "--log-level=info",
                         "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socketPath(),
                         QStringLiteral("--load=module-null-sink rate=44100 sink_name=") + kSink});
        const bool ready = waitUntil([this] {
            m_log += m_process.readAll();
            return m_log.contains("Daemon startup complete") || m_process.state() == QProcess::NotRunning;
        });
        if (!ready || m_process.state() == QProcess::NotRunning)
            m_error = "pulseaudio did not start: " + m_process.errorString() + "\n" + QString::fromLocal8Bit(m_log);
        else
            m_pulseServer = std::make_unique<ScopedEnv>("PULSE_SERVER", address());
    }
    ~PulseAudioServer()
    {
        m_pulseServer.reset();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
    }
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    // Empty while the server runs; else why it does not.
    QString error() const { return m_error; }
    QString socketPath() const { return m_folder + "/native"; }
    QString address() const { return "unix:" + socketPath(); }

    // What the sink plays from now until stop(): signed 16-bit samples, two channels, 44.1 kHz,
    // recorded by parec from the sink's monitor. Starting it may take up to 2 seconds.
    class Recording {
    public:
        Recording(const PulseAudioServer& server, const QString& file)
            : m_file(file)
        {
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            // Left to itself parec asks for 2-second fragments, and its sound would reach the
            // file in blocks of up to 2 seconds, well after a player that stops() follows.
            m_process.start("parec", {"--server=" + server.address(),
                                      QStringLiteral("--device=%1.monitor").arg(kSink), "--raw", "--format=s16le",
                                      "--rate=" + QString::number(kRate), "--channels=2", "--latency-msec=20", file});
            // While nothing asks it for less, the null sink renders up to 2 seconds ahead, into
            // time no monitor heard, and a stream attached meanwhile gets nothing until that
            // time has passed: a player started then may play its whole sound into it. Parec's
            // first samples in the file say the sink renders for it now, in step with the clock.
            const bool recording = m_process.waitForStarted(60000) && waitUntil([this] {
                return written() > 0 || m_process.state() == QProcess::NotRunning;
            }) && m_process.state() == QProcess::Running;
            EXPECT_TRUE(recording) << "parec did not start recording: " << m_process.errorString().toStdString()
                                   << "\n" << m_process.readAll().toStdString();
            if (recording) {
                m_since.start();
                m_sizeThen = written();
            }
        }
        ~Recording() { stop(); }
        // Ends the recording by parec's pid, once the file holds what the sink played until now;
        // answers the loudest sample, 0 for silence.
        int stop()
        {
            if (m_process.state() != QProcess::NotRunning && m_since.isValid()) {
                // Ending parec loses what the server has not handed it yet. The null sink plays
                // on the real-time clock, sound or silence, so the file grows by as much as the
                // time that passes.
                const qint64 wanted = m_sizeThen + m_since.elapsed() * kRate / 1000 * kFrameBytes;
                waitUntil([&] { return written() >= wanted || m_process.state() == QProcess::NotRunning; });
                EXPECT_GE(written(), wanted) << "parec fell behind the sink: " << m_process.readAll().toStdString();
                m_since.invalidate();
            }
            if (m_process.state() != QProcess::NotRunning) {
                m_process.terminate();
                m_process.waitForFinished(10000);
            }
            QFile file(m_file);
            if (!file.open(QIODevice::ReadOnly))
                return 0;
            const QByteArray samples = file.readAll();
            int loudest = 0;
            for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
                const qint16 sample = qint16(quint8(samples[i]) | quint8(samples[i + 1]) << 8);
                loudest = std::max(loudest, std::abs(int(sample)));
            }
            return loudest;
        }

    private:
        static constexpr qint64 kRate = 44100;
        static constexpr qint64 kFrameBytes = 4;

        qint64 written() const { return QFileInfo(m_file).size(); }

        QString m_file;
        QProcess m_process;
        QElapsedTimer m_since;
        qint64 m_sizeThen = 0;
    };

private:
    QString m_folder;
    QProcess m_process;
    QByteArray m_log;
    QString m_error;
    std::unique_ptr<ScopedEnv> m_pulseServer;
};

} // namespace testsupport
