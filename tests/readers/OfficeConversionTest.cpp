// Office documents converted to PDF by LibreOffice itself: the documents are made by soffice
// from text, CSV and flat XML at the start (RTF is written by hand, as it is plain text), the
// PDFs read back with pdftotext. Stand-in programs written here take soffice's place where a run must
// hang, fail or be counted.
#include "readers/OfficeConversion.h"
#include "formats/ZipFixtures.h"
#include "support/EventLoop.h"
#include "support/ScopedEnv.h"
#include "support/TestHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using namespace ziptest;
using namespace std::chrono_literals;
using Result = OfficeConversion::Result;
using testsupport::ScopedEnv;

// A presentation of one slide, written by hand in the flat (unzipped) XML form soffice reads.
const QByteArray kSlides = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation><draw:page draw:name="one">
<draw:frame svg:x="2cm" svg:y="2cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>Cobalt marzipan</text:p></draw:text-box></draw:frame>
</draw:page></office:presentation></office:body></office:document>
)";

const QString kNotConverted = QStringLiteral("This document could not be converted to be shown.");

QString pdfText(const QString& pdf)
{
    const ToolRun run = tool(QFileInfo(pdf).absolutePath(), "pdftotext", {pdf, "-"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return run.output.simplified();
}

Result convertAndWait(const QString& path, const QString& ext)
{
    OfficeConversion conversion;
    std::optional<Result> answer;
    conversion.convert(path, ext, [&](Result result) { answer = std::move(result); });
    EXPECT_FALSE(answer) << "answered inside convert()";
    testsupport::waitUntil([&] { return answer.has_value(); }, 300s);
    return answer ? *answer : std::unexpected(RenderError{"no answer"});
}

// What the cache folder holds besides soffice's profile: the PDFs and any leftovers.
QStringList cacheEntries()
{
    QStringList entries = QDir(OfficeConversion::cacheDirectory()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    entries.removeAll("Profile");
    return entries;
}

bool processGone(qint64 pid)
{
    // A killed process whose parent has left may linger as a zombie until init collects it.
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

// Waits for what another process does without turning the event loop: nothing of this process
// (a conversion's timeout above all) can happen meanwhile.
bool waitOutsideTheEventLoop(const std::function<bool()>& done)
{
    const QDeadlineTimer guard(std::chrono::seconds(60));
    while (!done() && !guard.hasExpired())
        QThread::msleep(10);
    return done();
}

// The documents the cases read, made by soffice once for the whole suite.
class OfficeConversionTest : public ::testing::Test {
protected:
    static inline QTemporaryDir* s_fixtures = nullptr;
    static inline QString s_soffice;
    QString home = testsupport::currentHome();

    static void SetUpTestSuite()
    {
        s_soffice = QStandardPaths::findExecutable("soffice");
        ASSERT_FALSE(s_soffice.isEmpty()) << "soffice is not installed";
        s_fixtures = new QTemporaryDir;
        const QString dir = s_fixtures->path();
        ASSERT_TRUE(writeFile(dir + "/words.txt", "Quarterly walrus harmonica\n"));
        ASSERT_TRUE(writeFile(dir + "/changed.txt", "Turquoise pelican saxophone and more\n"));
        ASSERT_TRUE(writeFile(dir + "/sheet.csv", "Item,Amount\nMarmalade,42\nPorcupine,7\n"));
        ASSERT_TRUE(writeFile(dir + "/prose.txt", "Lighthouse zeppelin cardamom\n"));
        ASSERT_TRUE(writeFile(dir + "/note.rtf", rtf("Saffron gondola")));
        ASSERT_TRUE(writeFile(dir + "/note.rtfd/TXT.rtf", rtf("Velvet tamarind")));
        ASSERT_TRUE(writeFile(dir + "/note.rtfd/picture.png", QByteArray::fromHex("89504e470d0a1a0a")));
        ASSERT_TRUE(writeFile(dir + "/slides.fodp", kSlides));
    }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        s_fixtures = nullptr;
    }

    static QByteArray rtf(const QByteArray& text)
    {
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 " + text + "\\par}\n";
    }

    static void makeWithSoffice(const QString& format, const QStringList& sources)
    {
        const QString dir = s_fixtures->path();
        const QString profile = QUrl::fromLocalFile(dir + "/profile").toString();
        const ToolRun run = tool(dir, s_soffice,
                                 QStringList{"-env:UserInstallation=" + profile, "--headless", "--convert-to", format, "--outdir", dir} + sources);
        ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
        for (const QString& source : sources)
            ASSERT_TRUE(QFileInfo::exists(dir + "/" + QFileInfo(source).completeBaseName() + "." + format)) << run.output.toStdString();
    }

    // A document of the suite, made by soffice the first time a case asks for its kind: CTest runs
    // each case alone, and most need one kind or none.
    static QString fixture(const QString& name)
    {
        static const QHash<QString, QStringList> sources{
            {"docx", {"words.txt", "changed.txt"}}, {"xlsx", {"sheet.csv"}}, {"odt", {"prose.txt"}}, {"ppsx", {"slides.fodp"}}};
        const QString path = s_fixtures->path() + "/" + name;
        const QString format = QFileInfo(name).suffix();
        if (!QFileInfo::exists(path) && sources.contains(format))
            makeWithSoffice(format, sources[format]);
        return path;
    }

    QString program(const QString& name, const QString& body)
    {
        const QString path = home + "/" + name;
        EXPECT_TRUE(writeFile(path, "#!/bin/sh\n" + body.toUtf8() + "\n"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // A program in soffice's place: `body` runs with $out set to the --outdir given.
    QString standIn(const QString& name, const QString& body)
    {
        return program(name, "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n" + body);
    }

    // The real soffice, with each start and end of a run noted in `log`.
    QString loggingSoffice(const QString& log)
    {
        return program("logging-soffice",
                       QStringLiteral("echo start >> '%1'\n'%2' \"$@\"\nrc=$?\necho end >> '%1'\nexit $rc").arg(log, s_soffice));
    }

    QString copyIn(const QString& fixtureName, const QString& name, const QDateTime& modified)
    {
        const QString path = home + "/" + name;
        EXPECT_TRUE(writeFile(path, readAll(fixture(fixtureName)), modified));
        return path;
    }
};

TEST_F(OfficeConversionTest, ConvertsEachKindOneRunAtATimeWithAProfileOfItsOwn)
{
    struct Case {
        QString file;
        QString ext;
        QStringList words;
    };
    const QList<Case> cases{
        {"words.docx", "docx", {"Quarterly walrus harmonica"}},
        {"sheet.xlsx", "xlsx", {"Marmalade", "42", "Porcupine"}},
        {"prose.odt", "odt", {"Lighthouse zeppelin cardamom"}},
        {"note.rtf", "rtf", {"Saffron gondola"}},
        {"note.rtfd", "rtfd", {"Velvet tamarind"}},
        {"slides.ppsx", "ppsx", {"Cobalt marzipan"}},
    };
    const QString log = home + "/runs.log";
    const ScopedEnv soffice("TESSADRIVE_SOFFICE", loggingSoffice(log));
    ASSERT_TRUE(QDir().mkpath(home + "/user"));
    const ScopedEnv userHome("HOME", home + "/user");

    QStringList documents;
    for (const Case& c : cases)
        documents << fixture(c.file);

    // All started at once, as a reader flicking through documents would.
    std::vector<std::unique_ptr<OfficeConversion>> conversions;
    QList<std::optional<Result>> answers(cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        conversions.push_back(std::make_unique<OfficeConversion>());
        conversions.back()->convert(documents[i], cases[i].ext, [&answers, i](Result result) { answers[i] = result; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return std::ranges::all_of(answers, [](auto& a) { return a.has_value(); }); }, 600s));

    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file.toStdString());
        const Result& result = *answers[i];
        ASSERT_TRUE(result) << result.error().message.toStdString();
        EXPECT_EQ(result->mimeType, "application/pdf");
        EXPECT_EQ(QFileInfo(result->path).absolutePath(), OfficeConversion::cacheDirectory());
        const QString text = pdfText(result->path);
        for (const QString& word : cases[i].words)
            EXPECT_TRUE(text.contains(word)) << text.toStdString();
    }
    EXPECT_EQ(QString::fromUtf8(readAll(log)), QString("start\nend\n").repeated(cases.size()));
    EXPECT_EQ(cacheEntries().size(), cases.size()) << cacheEntries().join(", ").toStdString();
    EXPECT_TRUE(QFileInfo(OfficeConversion::cacheDirectory() + "/Profile").isDir());
    EXPECT_FALSE(QFileInfo::exists(home + "/user/.config/libreoffice"));
}

TEST_F(OfficeConversionTest, ReusesThePdfUntilTheDocumentChanges)
{
    const QString log = home + "/runs.log";
    const ScopedEnv soffice("TESSADRIVE_SOFFICE", loggingSoffice(log));
    const auto runs = [&] { return readAll(log).count("start\n"); };
    const QDateTime monday = QDateTime::fromString("2026-03-02T09:00:00Z", Qt::ISODate);
    const QString document = copyIn("words.docx", "report.docx", monday);

    const Result first = convertAndWait(document, "docx");
    ASSERT_TRUE(first) << first.error().message.toStdString();
    const Result again = convertAndWait(document, "docx");
    ASSERT_TRUE(again) << again.error().message.toStdString();
    EXPECT_EQ(again->path, first->path);
    EXPECT_EQ(runs(), 1);

    // Saved again unchanged: only the time differs.
    copyIn("words.docx", "report.docx", monday.addSecs(60));
    const Result touched = convertAndWait(document, "docx");
    ASSERT_TRUE(touched) << touched.error().message.toStdString();
    EXPECT_EQ(runs(), 2);
    EXPECT_NE(touched->path, first->path);
    EXPECT_FALSE(QFileInfo::exists(first->path)) << "the old version's PDF stays behind";

    // New content, with the time it had.
    copyIn("changed.docx", "report.docx", monday.addSecs(60));
    const Result rewritten = convertAndWait(document, "docx");
    ASSERT_TRUE(rewritten) << rewritten.error().message.toStdString();
    EXPECT_EQ(runs(), 3);
    EXPECT_TRUE(pdfText(rewritten->path).contains("Turquoise pelican saxophone"));
    EXPECT_EQ(cacheEntries(), QStringList{QFileInfo(rewritten->path).fileName()});
}

TEST_F(OfficeConversionTest, DamagedDocumentFailsAndLeavesNothingInTheCache)
{
    const QString damaged = home + "/damaged.docx";
    ASSERT_TRUE(writeFile(damaged, readAll(fixture("words.docx")).left(3000)));
    const Result result = convertAndWait(damaged, "docx");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, kNotConverted);
    EXPECT_EQ(cacheEntries(), QStringList{});
}

// Runs that write a PDF but do not end well: it must not be taken.
TEST_F(OfficeConversionTest, RunsThatEndBadlyLeaveNoPdf)
{
    const QString document = home + "/report.docx";
    ASSERT_TRUE(writeFile(document, "what the stand-ins never read"));
    const QStringList endings{"exit 3", "kill -9 $$", "true"};
    for (const QString& ending : endings) {
        SCOPED_TRACE(ending.toStdString());
        const QString write = ending == "true" ? "" : "printf %s '%PDF-1.4 a whole page' > \"$out/report.pdf\"\n";
        const ScopedEnv soffice("TESSADRIVE_SOFFICE", standIn("failing-soffice", write + ending));
        const Result result = convertAndWait(document, "docx");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, kNotConverted);
        EXPECT_EQ(cacheEntries(), QStringList{});
    }
}

TEST_F(OfficeConversionTest, MissingOfficeSaysWhatToInstall)
{
    const QString document = home + "/report.docx";
    ASSERT_TRUE(writeFile(document, "what the stand-ins never read"));
    const QString emptyFolder = home + "/bin";
    ASSERT_TRUE(QDir().mkpath(emptyFolder));
    const QString broken = standIn("broken-soffice", "");
    ASSERT_TRUE(writeFile(broken, "#!/nonexistent/interpreter\n"));
    struct Case {
        const char* what;
        QString program;
        QString path;
    };
    const QList<Case> cases{
        {"not on PATH", "", emptyFolder},
        {"named but absent", "/nonexistent/soffice", qEnvironmentVariable("PATH")},
        {"cannot start", broken, qEnvironmentVariable("PATH")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv soffice("TESSADRIVE_SOFFICE", c.program);
        const ScopedEnv path("PATH", c.path);
        const Result result = convertAndWait(document, "docx");
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().message.contains("needs LibreOffice"));
        EXPECT_TRUE(result.error().message.contains("libreoffice-writer-nogui, libreoffice-calc-nogui and libreoffice-impress-nogui"));
        EXPECT_EQ(cacheEntries(), QStringList{});
    }
}

TEST_F(OfficeConversionTest, WhatCannotBeConvertedSaysWhyWithoutRunningOffice)
{
    for (const char* kind : {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "pps", "ppsx", "rtf", "rtfd", "odt"})
        EXPECT_TRUE(isOfficeKind(kind)) << kind;
    for (const char* kind : {"DOCX", "pdf", "pages", "txt", ""})
        EXPECT_FALSE(isOfficeKind(kind)) << kind;

    const QString log = home + "/runs.log";
    const ScopedEnv soffice("TESSADRIVE_SOFFICE", standIn("counting-soffice", QStringLiteral("echo start >> '%1'").arg(log)));
    ASSERT_TRUE(writeFile(home + "/notes.txt", "plain text"));
    ASSERT_TRUE(writeFile(home + "/empty.rtfd/picture.png", QByteArray::fromHex("89504e470d0a1a0a")));
    struct Case {
        QString path;
        QString ext;
        QString message;
    };
    const QList<Case> cases{
        {home + "/notes.txt", "txt", "This kind of document cannot be shown."},
        {home + "/gone.docx", "docx", "This document cannot be opened."},
        {home + "/empty.rtfd", "rtfd", "This document cannot be opened."},
        {home + "/empty.rtfd", "docx", "This document cannot be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.path + " as " + c.ext).toStdString());
        const Result result = convertAndWait(c.path, c.ext);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.message);
    }
    EXPECT_FALSE(QFileInfo::exists(log)) << "soffice ran";
}

// soffice does its work in a child process; ending the conversion must end both, and the
// half-written PDF must not stay for a later open to take.
TEST_F(OfficeConversionTest, EndingAConversionKillsOfficeAndDropsTheCallback)
{
    const QString document = home + "/report.docx";
    ASSERT_TRUE(writeFile(document, "what the stand-ins never read"));
    const QString hanging = standIn("hanging-soffice", QStringLiteral("printf %s '%PDF-1.4 half' > \"$out/report.pdf\"\n"
                                                                      "sleep 300 & echo $$ $! > '%1/pids'\nwait")
                                                          .arg(home));
    const ScopedEnv soffice("TESSADRIVE_SOFFICE", hanging);
    // The stand-in's pids once it has written them. They are waited for outside the event loop,
    // where no timer of the conversion can fire: on a loaded machine the stand-in may take longer
    // to start than a short timeout, which would end it before it says what runs. The file goes
    // once read rather than before the wait: convert() has started the stand-in by then, and one
    // that got a processor before the test got its own back has already written it.
    const auto runningPids = [&] {
        EXPECT_TRUE(waitOutsideTheEventLoop([&] { return readAll(home + "/pids").endsWith('\n'); }));
        QList<qint64> pids;
        for (const QByteArray& pid : readAll(home + "/pids").trimmed().split(' '))
            pids << pid.toLongLong();
        QFile::remove(home + "/pids");
        return pids;
    };
    const auto allGone = [](const QList<qint64>& pids) {
        return testsupport::waitUntil([&] { return std::ranges::all_of(pids, processGone); });
    };

    {
        SCOPED_TRACE("owner deleted");
        auto* owner = new QObject;
        bool called = false;
        (new OfficeConversion(owner))->convert(document, "docx", [&](Result) { called = true; });
        const QList<qint64> pids = runningPids();
        delete owner;
        EXPECT_TRUE(allGone(pids));
        testsupport::processEvents();
        EXPECT_FALSE(called);
        EXPECT_EQ(cacheEntries(), QStringList{});
    }
    {
        SCOPED_TRACE("timed out");
        OfficeConversion conversion;
        conversion.setTimeout(200ms);
        std::optional<Result> answer;
        conversion.convert(document, "docx", [&](Result result) { answer = result; });
        const QList<qint64> pids = runningPids();
        ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
        ASSERT_FALSE(*answer);
        EXPECT_EQ(answer->error().message, kNotConverted);
        EXPECT_TRUE(allGone(pids));
        EXPECT_EQ(cacheEntries(), QStringList{});
    }
    {
        SCOPED_TRACE("answer on its way when the owner goes");
        const ScopedEnv absent("TESSADRIVE_SOFFICE", "/nonexistent/soffice");
        auto* owner = new QObject;
        bool called = false;
        (new OfficeConversion(owner))->convert(document, "docx", [&](Result) { called = true; });
        delete owner;
        testsupport::processEvents();
        EXPECT_FALSE(called);
    }
    // The conversions that ended early leave the way free for the next one.
    const ScopedEnv quick("TESSADRIVE_SOFFICE", standIn("quick-soffice", "printf %s '%PDF-1.4 whole' > \"$out/report.pdf\""));
    const Result next = convertAndWait(document, "docx");
    ASSERT_TRUE(next) << next.error().message.toStdString();
    EXPECT_EQ(readAll(next->path), "%PDF-1.4 whole");
}

} // namespace
