#pragma once
// The document-list service of tests/support/fake_gdocs.py on 127.0.0.1: the sign-in, the feeds
// and the stored files on one free port, strict about versions, tokens, queries and ETags, faults
// on demand and a log of the requests. The including target defines TD_TEST_SUPPORT_DIR (the
// folder of the script).
#include "support/FakeGDataService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace testsupport {

class FakeGoogleDocs : public FakeGDataService {
public:
    struct Entry {
        QString rid;
        QString kind;
        QString title;
        QStringList parents;
        bool starred = false;
        QString etag;
        qint64 size = -1; // of an uploaded entry: the bytes received, and their MD5 (hex)
        QString md5;
    };
    // What an entry is made with; parents are resource ids.
    struct New {
        QString kind = QStringLiteral("document");
        QString title;
        QStringList parents = {};
        bool starred = false;
        bool weak = false;
        std::optional<QByteArray> data = std::nullopt;
        std::optional<QByteArray> thumbnail = std::nullopt;
        QString updated = {};
        // Its exports are this many bytes, made as the service sends them (never held whole).
        std::optional<qint64> exportSize = std::nullopt;
        bool noKind = false;
        bool noTitle = false;
    };

    static inline const QString kLogin = QStringLiteral("ann@example.com");
    static inline const QString kPassword = QStringLiteral("p&ss wörd=1+");

    FakeGoogleDocs()
    {
        m_fake.start(QStringLiteral(TD_TEST_SUPPORT_DIR "/fake_gdocs.py"),
                     {"--log", m_fake.logPath(), "--login", kLogin, "--password", kPassword}, {QString()});
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_fake.port())); }
    QUrl feedRoot() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feeds").arg(m_fake.port())); }

    // The new entry's resource id.
    QString add(const New& entry)
    {
        QJsonObject cmd{{"cmd", "add"},
                        {"kind", entry.noKind ? QJsonValue() : QJsonValue(entry.kind)},
                        {"title", entry.noTitle ? QJsonValue() : QJsonValue(entry.title)},
                        {"parents", QJsonArray::fromStringList(entry.parents)},
                        {"starred", entry.starred},
                        {"weak", entry.weak}};
        if (entry.data)
            cmd.insert("data", QString::fromUtf8(*entry.data));
        if (entry.thumbnail)
            cmd.insert("thumbnail", QString::fromUtf8(*entry.thumbnail));
        if (!entry.updated.isEmpty())
            cmd.insert("updated", entry.updated);
        if (entry.exportSize)
            cmd.insert("export_size", double(*entry.exportSize));
        return command(cmd).value("id").toString();
    }
    QString addFolder(const QString& title, const QStringList& parents = {})
    {
        return add({.kind = QStringLiteral("folder"), .title = title, .parents = parents});
    }
    // count entries titled prefix00000, prefix00001 ... in a folder (or at the top level).
    QString addMany(int count, const QString& parent = {}, const QString& kind = QStringLiteral("document"),
                    const QString& prefix = QStringLiteral("doc"))
    {
        return command({{"cmd", "many"},
                        {"count", count},
                        {"parent", parent.isEmpty() ? QJsonValue() : QJsonValue(parent)},
                        {"kind", kind},
                        {"prefix", prefix}})
            .value("first")
            .toString();
    }
    std::optional<Entry> entry(const QString& rid)
    {
        const QJsonObject o = command({{"cmd", "node"}, {"id", rid}});
        if (o.contains("error"))
            return std::nullopt;
        return entryOf(o);
    }
    // Every entry the account holds, in the order they were made.
    QList<Entry> entries()
    {
        QList<Entry> list;
        for (const QJsonValue& o : command({{"cmd", "entries"}}).value("entries").toArray())
            list << entryOf(o.toObject());
        return list;
    }
    // Faults (FakeGDataService::fault) are met by the next request of "login", "feed",
    // "next_page" (a feed's later page), "post", "put", "delete", "content", "thumbnail",
    // "session" (an upload's POST), "chunk" (an upload's PUT) or "export": "error", "malformed"
    // (of a chunk: the entry at the end), "no_id", "stall", "expire", "cut" (a chunk or an export
    // broken off halfway) or "range" (a chunk answered with a Range short of what was sent).

private:
    static Entry entryOf(const QJsonObject& o)
    {
        Entry e;
        e.rid = o.value("rid").toString();
        e.kind = o.value("kind").toString();
        e.title = o.value("title").toString();
        e.starred = o.value("starred").toBool();
        e.etag = o.value("etag").toString();
        for (const QJsonValue& p : o.value("parents").toArray())
            e.parents << p.toString();
        e.size = o.value("size").isDouble() ? qint64(o.value("size").toDouble()) : -1;
        e.md5 = o.value("md5").toString();
        return e;
    }
};

} // namespace testsupport
