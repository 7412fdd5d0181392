/*
 * Lets a test work on one store file from two sides. openContext() joins the model to a file and
 * gives a context for making and fetching records, while peer() runs SQL on the same file from
 * another process and so sees just what has been committed. Both default to storePath(), which
 * follows the current test home, so a test that changes its home moves both sides together.
 */
#pragma once
// A small model of the same shape as the application's, and the sqlite3 command as a peer
// that reads and prepares store files behind the store's back.
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Model.h"
#include "platform/foundation/Paths.h"
#include "platform/store/PersistentStore.h"
#include "support/TestHome.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace storetest {

inline std::shared_ptr<const store::ManagedObjectModel> testModel()
{
    using store::AttributeType;
    // Made once and shared by every store the process opens. In an attribute the first flag marks
    // a secret and the second a text held once for many records, as "ext" is. A relationship gives
    // its name, its target, the inverse on the other side and whether it is to-many;
    // "parentFolder" has no inverse.
    static const auto model = std::make_shared<const store::ManagedObjectModel>(QList<store::EntityDescription>{
        store::EntityDescription(QStringLiteral("Folder"),
                                 {{QStringLiteral("name"), AttributeType::String},
                                  {QStringLiteral("created"), AttributeType::Date}},
                                 {{QStringLiteral("docs"), QStringLiteral("Doc"), QStringLiteral("folder"), true},
                                  {QStringLiteral("parentFolder"), QStringLiteral("Folder"), {}, false}}),
        store::EntityDescription(QStringLiteral("Doc"),
                                 {{QStringLiteral("name"), AttributeType::String},
                                  {QStringLiteral("ext"), AttributeType::String, false, true},
                                  {QStringLiteral("created"), AttributeType::Date},
                                  {QStringLiteral("orderedBy"), AttributeType::Integer},
                                  {QStringLiteral("checked"), AttributeType::Boolean},
                                  {QStringLiteral("x"), AttributeType::Double},
                                  {QStringLiteral("data"), AttributeType::Binary}},
                                 {{QStringLiteral("folder"), QStringLiteral("Folder"), QStringLiteral("docs"), false},
                                  {QStringLiteral("marks"), QStringLiteral("Mark"), QStringLiteral("doc"), true}}),
        store::EntityDescription(QStringLiteral("Mark"), {{QStringLiteral("name"), AttributeType::String}},
                                 {{QStringLiteral("doc"), QStringLiteral("Doc"), QStringLiteral("marks"), false}}),
        store::EntityDescription(QStringLiteral("Account"),
                                 {{QStringLiteral("login"), AttributeType::String},
                                  {QStringLiteral("password"), AttributeType::String, true},
                                  {QStringLiteral("authToken"), AttributeType::String, true}}),
    });
    return model;
}

inline QString storePath()
{
    // Worked out at each call and not remembered, so it stays right after a test moves to a fresh
    // home.
    return testsupport::currentHome() + QStringLiteral("/Library/Application Support/Tessadrive.sqlite");
}

// A failed open is reported as a test failure with the store's own message and gives null, so a
// test that needs the context cannot go on without it.
inline std::unique_ptr<store::ManagedObjectContext> openContext(const QString& path = storePath())
{
    auto opened = store::PersistentStore::open(testModel(), path);
    EXPECT_TRUE(opened) << (opened ? "" : qPrintable(opened.error().message));
    if (!opened)
        return nullptr;
    return std::make_unique<store::ManagedObjectContext>(*opened);
}

// The sqlite3 command's answer, one row a line, columns split by "|".
inline QString peer(const QString& sql, const QString& path = storePath())
{
    QProcess process;
    // The SQL is passed as one argument with no shell between, so its quotes need no escaping.
    process.start(QStringLiteral("sqlite3"), {path, sql});
    process.waitForFinished(30000);
    // An SQL error makes the command exit with a code other than zero and shows its message here,
    // so a failed preparation does not go by unnoticed.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    // Trimming takes off the last line break, and with it any blanks at either end of the answer.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Keeps the order of the objects, which the sorting tests rely on. A nil name becomes an empty
// string.
inline QStringList names(const QList<store::ManagedObject*>& objects)
{
    QStringList result;
    for (const auto* object : objects)
        result << object->valueForKey(QStringLiteral("name")).toString();
    return result;
}

} // namespace storetest
