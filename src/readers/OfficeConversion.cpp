#include "readers/OfficeConversion.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <signal.h>
#include <unistd.h>

using foundation::localizedString;

namespace {

constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::minutes(2);
// soffice's own words end up in the log, not before the user; the end says what went wrong.
constexpr qsizetype kLogTail = 2000;

std::unexpected<RenderError> failure(const char* english)
{
    return std::unexpected(RenderError{localizedString(english)});
}

std::unexpected<RenderError> notConverted()
{
    return failure("This document could not be converted to be shown.");
}

std::unexpected<RenderError> officeMissing()
{
    return failure("Showing Word, Excel, PowerPoint, RTF and OpenDocument files needs LibreOffice: install the "
                   "packages libreoffice-writer-nogui, libreoffice-calc-nogui and libreoffice-impress-nogui.");
}

QString hashHex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Every version of one document shares the first part of the name, so a new version's PDF
// can drop the old one's.
QString documentKey(const QString& source)
{
    return hashHex(foundation::canonicalAbsolutePath(source).toUtf8());
}

QString versionKey(const QFileInfo& source)
{
    const QByteArray stamp = QByteArray::number(source.size()) + '/'
                             + QByteArray::number(source.lastModified().toMSecsSinceEpoch());
    return hashHex(stamp).left(16);
}

// An rtfd package is a folder; its text is the TXT.rtf inside.
QString convertedFile(const QString& path, const QString& ext)
{
    return ext == u"rtfd" ? path + QStringLiteral("/TXT.rtf") : path;
}

QString sofficeProgram()
{
    const QString named = qEnvironmentVariable("TESSADRIVE_SOFFICE");
    if (named.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!named.contains(u'/'))
        return QStandardPaths::findExecutable(named);
    const QFileInfo file(named);
    return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
}

void removeOtherVersions(const QString& folder, const QString& documentKey, const QString& keep)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList({documentKey + QStringLiteral("-*.pdf")}, QDir::Files))
        if (dir.filePath(name) != keep)
            dir.remove(name);
}

} // namespace

bool isOfficeKind(const QString& ext)
{
    static const QStringList kinds{"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pps", "ppsx", "rtf", "rtfd", "odt"};
    return kinds.contains(ext);
}

QString OfficeConversion::cacheDirectory()
{
    return renderedDocumentsDirectory() + QStringLiteral("/Office");
}

struct OfficeConversion::Private {
    OfficeConversion* q;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    Done done;
    quint64 generation = 0;
    QString source;
    QString target;
    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTemporaryDir> outdir;
    QTimer timer;

    explicit Private(OfficeConversion* owner) : q(owner) { timer.setSingleShot(true); }

    void deliverLater(Result result);
    void finish(Result result);
    void enqueue();
    void start();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    std::expected<RenderedDocument, RenderError> takeOutput();
    void stopProcess();
    void abandon();

    // Conversions share one soffice profile, and a second soffice on a profile in use hands its
    // work to the first and quits: they run one after the other.
    static inline Private* running = nullptr;
    static inline std::deque<Private*> waiting;
    static void startNext();
};

void OfficeConversion::Private::startNext()
{
    if (running || waiting.empty())
        return;
    Private* next = waiting.front();
    waiting.pop_front();
    next->start();
}

void OfficeConversion::Private::deliverLater(Result result)
{
    QMetaObject::invokeMethod(
        q, [this, generation = generation, result = std::move(result)]() mutable {
            if (generation == this->generation)
                finish(std::move(result));
        },
        Qt::QueuedConnection);
}

// The callback may delete the owner, so it is the last thing done here.
void OfficeConversion::Private::finish(Result result)
{
    ++generation;
    Done callback = std::move(done);
    done = nullptr;
    if (callback)
        callback(std::move(result));
}

void OfficeConversion::Private::enqueue()
{
    waiting.push_back(this);
    startNext();
}

void OfficeConversion::Private::start()
{
    // Another conversion of the same document may have finished while this one waited.
    if (QFileInfo(target).isFile()) {
        deliverLater(RenderedDocument{target, QStringLiteral("application/pdf")});
        return startNext();
    }
    running = this;
    const QString folder = cacheDirectory();
    outdir = std::make_unique<QTemporaryDir>(folder + QStringLiteral("/converting-XXXXXX"));
    if (!outdir->isValid()) {
        running = nullptr;
        deliverLater(failure("The preview cannot be written."));
        startNext();
        return;
    }
    const QString profile = QUrl::fromLocalFile(folder + QStringLiteral("/Profile")).toString(QUrl::FullyEncoded);
    process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    // soffice runs its real work in a child of its own; a group of their own lets a kill reach both.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    QObject::connect(process.get(), &QProcess::finished, q,
                     [this](int exitCode, QProcess::ExitStatus status) { onFinished(exitCode, status); });
    QObject::connect(process.get(), &QProcess::errorOccurred, q, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        qWarning("tessadrive: %s did not start: %s", qPrintable(process->program()), qPrintable(process->errorString()));
        stopProcess();
        // Reported while convert() may still be on the stack.
        deliverLater(officeMissing());
    });
    QObject::connect(&timer, &QTimer::timeout, q, [this] {
        qWarning("tessadrive: soffice took longer than %lld ms to convert %s; it was stopped",
                 static_cast<long long>(timeout.count()), qPrintable(source));
        stopProcess();
        finish(notConverted());
    });
    timer.start(timeout);
    process->start(sofficeProgram(), {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                                      QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                      QStringLiteral("--outdir"), outdir->path(), source});
}

void OfficeConversion::Private::onFinished(int exitCode, QProcess::ExitStatus status)
{
    const QString log = QString::fromLocal8Bit(process->readAllStandardError()).right(kLogTail);
    Result result = status == QProcess::NormalExit && exitCode == 0 ? takeOutput() : notConverted();
    if (!result) {
        const QString end = status == QProcess::NormalExit ? QStringLiteral("exit %1").arg(exitCode) : QStringLiteral("crashed");
        qWarning("tessadrive: soffice could not convert %s (%s): %s", qPrintable(source), qPrintable(end), qPrintable(log));
    }
    stopProcess();
    finish(std::move(result));
}

// soffice names its output after the document; whatever PDF it wrote is the one.
std::expected<RenderedDocument, RenderError> OfficeConversion::Private::takeOutput()
{
    const QDir dir(outdir->path());
    const QStringList written = dir.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (written.isEmpty())
        return notConverted();
    // Renamed within one folder, so the PDF appears under its cache name whole or not at all.
    if (!QFile::rename(dir.filePath(written.first()), target) && !QFileInfo(target).isFile())
        return failure("The preview cannot be written.");
    removeOtherVersions(cacheDirectory(), documentKey(source), target);
    return RenderedDocument{target, QStringLiteral("application/pdf")};
}

// Ends soffice and everything it started, removes what it wrote, and lets the next one run.
void OfficeConversion::Private::stopProcess()
{
    timer.stop();
    QObject::disconnect(&timer, nullptr, q, nullptr);
    if (process) {
        process->disconnect(q);
        if (process->state() != QProcess::NotRunning && process->processId() > 0) {
            ::kill(-pid_t(process->processId()), SIGKILL);
            process->waitForFinished(2000);
        }
        // This may run inside the process's own signal: it is deleted once that has returned.
        process.release()->deleteLater();
    }
    outdir.reset();
    if (running == this)
        running = nullptr;
    startNext();
}

void OfficeConversion::Private::abandon()
{
    ++generation;
    done = nullptr;
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    stopProcess();
}

OfficeConversion::OfficeConversion(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

OfficeConversion::~OfficeConversion()
{
    d->abandon();
}

void OfficeConversion::convert(const QString& path, const QString& ext, Done done)
{
    d->abandon();
    d->done = std::move(done);
    d->source = foundation::canonicalAbsolutePath(convertedFile(path, ext));
    const QFileInfo source(d->source);
    if (!isOfficeKind(ext))
        return d->deliverLater(failure("This kind of document cannot be shown."));
    if (!source.isFile() || !source.isReadable())
        return d->deliverLater(failure("This document cannot be opened."));
    const QString folder = cacheDirectory();
    if (!QDir().mkpath(folder))
        return d->deliverLater(failure("The preview cannot be written."));
    d->target = folder + u'/' + documentKey(d->source) + u'-' + versionKey(source) + QStringLiteral(".pdf");
    if (QFileInfo(d->target).isFile())
        return d->deliverLater(RenderedDocument{d->target, QStringLiteral("application/pdf")});
    if (sofficeProgram().isEmpty())
        return d->deliverLater(officeMissing());
    d->enqueue();
}

bool OfficeConversion::isConverting() const
{
    return static_cast<bool>(d->done);
}

void OfficeConversion::setTimeout(std::chrono::milliseconds timeout)
{
    d->timeout = timeout;
}
