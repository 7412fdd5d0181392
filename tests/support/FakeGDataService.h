#pragma once
// What the wrappers of the Google Data fakes share (tests/support/fake_gdata.py): the process, the
// commands every one of them takes, and their request log (one JSON line a request) read into
// what the tests assert on.
#include "support/FakeServiceProcess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace testsupport {

struct GDataRequest {
    QString method;
    QString path;                             // decoded
    QString rawPath;                          // as sent
    QList<std::pair<QString, QString>> query; // decoded, in order
    QString ifMatch;                          // null when not sent
    QString version;                          // GData-Version; null when not sent
    QString agent;                            // User-Agent
    QString auth;                             // "ok", "none", "bad" or "expired"
    QString service;                          // of a sign-in
    QJsonObject body;                         // the summary of an Atom body the fake gives
    QString tokenService;                     // the service of the token sent; null without one
    QString slug;                             // the upload headers; null when not sent
    QString uploadType;
    QString uploadLength;
    QString contentRange;
    QString contentType;
    QString length; // Content-Length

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

inline QList<GDataRequest> gdataRequests(const QList<QJsonObject>& log)
{
    QList<GDataRequest> list;
    for (const QJsonObject& o : log) {
        auto text = [&](const char* key) {
            const QJsonValue v = o.value(QLatin1String(key));
            return v.isString() ? v.toString() : QString();
        };
        GDataRequest r{text("method"),        text("path"),          text("raw_path"),      {},
                       text("if_match"),      text("version"),       text("agent"),         text("auth"),
                       text("service"),       o.value("body").toObject(), text("token_service"), text("slug"),
                       text("upload_type"),   text("upload_length"), text("content_range"), text("content_type"),
                       text("length")};
        for (const QJsonValue& pair : o.value("query").toArray())
            r.query.append({pair.toArray().at(0).toString(), pair.toArray().at(1).toString()});
        list.append(r);
    }
    return list;
}

// Requests as "METHOD path", what a sequence is asserted by.
inline QStringList requestSequence(const QList<GDataRequest>& requests)
{
    QStringList list;
    for (const auto& r : requests)
        list << r.method + u' ' + r.path;
    return list;
}

class FakeGDataService {
public:
    using Request = GDataRequest;

    bool isRunning() const { return m_fake.isRunning(); }
    // The entry changes on the service: its ETag is a new one.
    QString touch(const QString& id) { return command({{"cmd", "touch"}, {"id", id}}).value("etag").toString(); }
    void setPageSize(int size) { command({{"cmd", "page_size"}, {"size", size}}); }
    // Upload sessions opened and not completed.
    int openSessions() { return command({{"cmd", "sessions"}}).value("open").toInt(-1); }
    // Every token handed out so far answers 401 from now on.
    void expireTokens() { command({{"cmd", "expire"}}); }
    // The next request of `on`, or the next `times` ones, meet the fault (each script's docstring
    // lists both).
    void fault(const QString& on, const QString& kind, int times = 1)
    {
        command({{"cmd", "fault"}, {"on", on}, {"kind", kind}, {"times", times}});
    }

    QList<Request> requests() const { return gdataRequests(m_fake.logEntries()); }
    void clearLog() const { m_fake.clearLog(); }

protected:
    QJsonObject command(const QJsonObject& cmd) { return m_fake.command(cmd); }

    FakeServiceProcess m_fake;
};

} // namespace testsupport
