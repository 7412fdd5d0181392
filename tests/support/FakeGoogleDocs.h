#pragma once
// The document-list service of tests/support/fake_gdocs.py on 127.0.0.1: the sign-in, the feeds
// and the stored files on one free port, strict about versions, tokens, queries and ETags, faults
// on demand and a log of the requests. The including target defines TD_TEST_SUPPORT_DIR (the
// folder of the script).
#include "support/FakeServiceProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace testsupport {

class FakeGoogleDocs {
public:
    struct Request {
        QString method;
        QString path;                           // decoded
        QString rawPath;                        // as sent
        QList<std::pair<QString, QString>> query; // decoded, in order
        QString ifMatch;                        // null when not sent
        QString version;                        // GData-Version; null when not sent
        QString agent;                          // User-Agent
        QString auth;                           // "ok", "none", "bad" or "expired"
        QString service;                        // of a sign-in
        QJsonObject body;                       // id, title, kind, starred of an Atom body
        QString tokenService;                   // the service of the token sent; null without one
        QString slug;                           // the upload headers; null when not sent
        QString uploadType;
        QString uploadLength;
        QString contentRange;
        QString contentType;
        QString length;                         // Content-Length

        QStringList queryKeys() const
        {
            QStringList keys;
            for (const auto& [key, value] : query)
                keys << key;
            return keys;
        }
        QString queryValue(const QString& key) const
        {
            for (const auto& [k, value] : query)
                if (k == key)
                    return value;
            return {};
        }
    };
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

    bool isRunning() const { return m_fake.isRunning(); }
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
    // Upload sessions made and not completed.
    int openSessions() { return command({{"cmd", "sessions"}}).value("open").toInt(-1); }
    // The entry changes on the service: its ETag is a new one.
    QString touch(const QString& rid) { return command({{"cmd", "touch"}, {"id", rid}}).value("etag").toString(); }
    void setPageSize(int size) { command({{"cmd", "page_size"}, {"size", size}}); }
    // Every token handed out so far answers 401 from now on.
    void expireTokens() { command({{"cmd", "expire"}}); }
    // The next request of `on` ("login", "feed", "next_page" (a feed's later page), "post",
    // "put", "delete", "content", "thumbnail", "session" (an upload's POST), "chunk" (an upload's
    // PUT), "export"), or the next `times` ones, meet the fault: "error", "malformed" (of a chunk:
    // the entry at the end), "no_id", "stall", "expire", "cut" (a chunk or an export broken off
    // halfway) or "range" (a chunk answered with a Range short of what was sent).
    void fault(const QString& on, const QString& kind, int times = 1)
    {
        command({{"cmd", "fault"}, {"on", on}, {"kind", kind}, {"times", times}});
    }

    QList<Request> requests() const
    {
        QList<Request> list;
        for (const QJsonObject& o : m_fake.logEntries()) {
            auto text = [&](const char* key) {
                const QJsonValue v = o.value(QLatin1String(key));
                return v.isString() ? v.toString() : QString();
            };
            Request r{text("method"),        text("path"),        text("raw_path"),      {},
                      text("if_match"),      text("version"),     text("agent"),         text("auth"),
                      text("service"),       o.value("body").toObject(), text("token_service"), text("slug"),
                      text("upload_type"),   text("upload_length"), text("content_range"), text("content_type"),
                      text("length")};
            for (const QJsonValue& pair : o.value("query").toArray())
                r.query.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
            list.append(r);
        }
        return list;
    }
    void clearLog() const { m_fake.clearLog(); }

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

    QJsonObject command(const QJsonObject& cmd) { return m_fake.command(cmd); }

    FakeServiceProcess m_fake;
};

} // namespace testsupport
