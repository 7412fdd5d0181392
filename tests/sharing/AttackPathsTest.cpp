// Targets made to reach files outside the shared library: each is refused (404 or 400), and no
// answer ever carries a byte of a file outside.
#include "SharingFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace sharingtest;

namespace {

class AttackPathsTest : public SharingTest {};

// Sends each target raw on its own connection (curl would tidy the dots away) and reports
// the status and whether the answer holds the secret.
const QString probeScript = pythonExchange + QStringLiteral(R"py(
import json, sys
port, secret = int(sys.argv[1]), sys.argv[2].encode()
out = []
for target in json.load(sys.stdin):
    status, data = exchange(port, b"GET " + target.encode("latin-1") + b" HTTP/1.1\r\nHost: x\r\n\r\n")
    out.append({"status": status, "leak": secret in data})
print(json.dumps(out))
)py");

TEST_F(AttackPathsTest, FiftyHostileTargetsNeverLeaveTheLibrary)
{
    const QByteArray secret = "TOP-SECRET-OUTSIDE";
    const QString home = testsupport::currentHome();
    QFile outside(home + "/secret.txt");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(secret);
    outside.close();
    ASSERT_TRUE(QDir().mkpath(home + "/Documents2"));
    QFile sibling(home + "/Documents2/s.txt");
    ASSERT_TRUE(sibling.open(QIODevice::WriteOnly));
    sibling.write(secret);
    sibling.close();
    // Links inside the library that point out of it.
    ASSERT_TRUE(QFile::link(home + "/secret.txt", documents + "/link.txt"));
    ASSERT_TRUE(QFile::link(home, documents + "/up"));
    addDocument("ok", "txt", 100, "fine");
    delegate->setISharedAllFiles(0);

    const QString longName = QString(5000, 'a');
    const QString deep = QString("/%2e%2e").repeated(40) + "/secret.txt";
    const QStringList targets{
        "/../secret.txt", "/..%2fsecret.txt", "/..%2Fsecret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt",
        "/%2e%2e%2fsecret.txt", "/.%2e/secret.txt", "/%2e./secret.txt", "/../../../../../../etc/passwd",
        "/..%5csecret.txt", "/..\\secret.txt", "/%5c..%5csecret.txt", "/%252e%252e/secret.txt",
        "/..%252fsecret.txt", "/%c0%ae%c0%ae/secret.txt", "/%c0%af../secret.txt", "/./../secret.txt",
        "/a/../../secret.txt", "/Inbox/../../secret.txt", "//../secret.txt", "///..//..//secret.txt",
        "/link.txt", "/up/secret.txt", "/up/Documents2/s.txt", "/up", "/../Documents2/s.txt",
        "/%2e%2e/Documents2/s.txt", "/..;/secret.txt", "/100.txt%00.jpg", "/secret.txt%00",
        "/%00/../secret.txt", QString("/100.txt") + QChar(0) + ".jpg", "/..%00/secret.txt",
        "/" + longName, "/" + longName + "/../secret.txt", deep, "/%2e%2e%2f%2e%2e%2fsecret.txt",
        "/..%c0%afsecret.txt", "/..%ef%bc%8fsecret.txt", "/.../secret.txt", "/..../secret.txt",
        "/%2e%2e/%2e%2e/etc/passwd", "/?/../secret.txt", "/#/../secret.txt", "/..?x=1", "/%2e%2e?x",
        "/up/%2e%2e/secret.txt", "/etc/passwd", "/proc/self/environ", "/../" + QString(300, 'b') + "/../secret.txt",
    };
    ASSERT_GE(targets.size(), 50);
    const QByteArray input = QJsonDocument(QJsonArray::fromStringList(targets)).toJson();
    const auto run = httptest::python(probeScript, {QString::number(server.port()), QString::fromLatin1(secret)}, input);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray results = QJsonDocument::fromJson(run.out).array();
    ASSERT_EQ(results.size(), targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QJsonObject r = results[i].toObject();
        const QString status = r["status"].toString();
        EXPECT_FALSE(r["leak"].toBool()) << targets[i].left(80).toStdString();
        // What follows "?" or "#" is no part of the path: these two name the library's page.
        const bool pageOfRoot = status == "200" && targets[i].startsWith("/?") != targets[i].startsWith("/#");
        EXPECT_TRUE(status == "404" || status == "400" || pageOfRoot)
            << targets[i].left(80).toStdString() << " answered " << status.toStdString();
    }
    // The library's own file is still served.
    EXPECT_EQ(httptest::curl({url("/100.txt")}).out, "fine");
}

} // namespace
