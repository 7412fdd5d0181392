#pragma once
// A remote backend for the browser model's tests: a folder tree in memory, every request logged
// with the address it named and answered on a later turn, and answers a test can hold back or
// turn into failures. The address rules are given by the test (a service's own, or plain ones).
#include "remote/RemoteBackend.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace testsupport {

class FakeRemoteBackend : public remote::Backend {
public:
    // The plain ".." rule: none at `top`, else the folder address without its last segment.
    static std::function<std::optional<QString>(const QString&)> parentsBelow(QString top)
    {
        return [top = std::move(top)](const QString& folder) -> std::optional<QString> {
            if (folder == top)
                return std::nullopt;
            const QString trimmed = folder.left(folder.size() - 1);
            return trimmed.left(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
        };
    }

    struct Rules {
        std::function<std::optional<QString>(const QString&)> parentAddress;
        remote::EntryComparison (*folderComparison)(remote::SortKey) = nullptr;
        remote::EntryComparison (*fileComparison)(remote::SortKey) = nullptr;
    };

    // What the test sees and steers; outlives the backend, which the model owns.
    struct State {
        // Folder address -> its entries.
        QHash<QString, QList<remote::Entry>> folders;
        // "LIST <address>", "MKCOL <address>", "DELETE <address>", "MOVE <from> <to>".
        QStringList log;
        // When set, the next request fails with this text.
        std::optional<QString> failNext;
        // Requests naming one of these addresses (the source of a move) fail with its text.
        QHash<QString, QString> failAt;
        // When true, the backend moves several entries in one request: "MOVE <from> <from>... <to>".
        bool movesTogether = false;
        // When true, answers wait until release() is called.
        bool holdAnswers = false;
        QList<std::function<void()>> held;
        void release()
        {
            const auto answers = std::exchange(held, {});
            for (const auto& answer : answers)
                answer();
        }
    };

    FakeRemoteBackend(std::shared_ptr<State> state, Rules rules)
        : m_state(std::move(state))
        , m_rules(std::move(rules))
    {
    }

    QString entryAddress(const QString& folder, const QString& href) const override
    {
        return folder.endsWith(QLatin1Char('/')) ? folder + href : folder + QLatin1Char('/') + href;
    }
    std::optional<QString> parentAddress(const QString& folder) const override { return m_rules.parentAddress(folder); }
    QString folderAddress(const QString& address) const override
    {
        return address.endsWith(QLatin1Char('/')) ? address : address + QLatin1Char('/');
    }
    remote::EntryComparison folderComparison(remote::SortKey key) const override { return m_rules.folderComparison(key); }
    remote::EntryComparison fileComparison(remote::SortKey key) const override { return m_rules.fileComparison(key); }

    std::unique_ptr<remote::Request> list(const QString& folder, remote::Done<QList<remote::Entry>> done) override
    {
        m_state->log << QStringLiteral("LIST ") + folder;
        auto failure = takeFailure();
        if (!failure && !m_state->folders.contains(folder))
            failure = QStringLiteral("404 Not Found");
        const QList<remote::Entry> entries = m_state->folders.value(folder);
        return answer([done, failure, entries] {
            if (failure)
                done(std::unexpected(remote::Failure{*failure}));
            else
                done(entries);
        });
    }
    std::unique_ptr<remote::Request> makeFolder(const QString& address, remote::Done<void> done) override
    {
        m_state->log << QStringLiteral("MKCOL ") + address;
        return change(address, std::move(done));
    }
    std::unique_ptr<remote::Request> remove(const QString& address, remote::Done<void> done) override
    {
        m_state->log << QStringLiteral("DELETE ") + address;
        return change(address, std::move(done));
    }
    std::unique_ptr<remote::Request> move(const QString& from, const QString& to, remote::Done<void> done) override
    {
        m_state->log << QStringLiteral("MOVE ") + from + QLatin1Char(' ') + to;
        return change(from, std::move(done));
    }
    bool movesTogether() const override { return m_state->movesTogether; }
    std::unique_ptr<remote::Request> moveTogether(const QStringList& from, const QString& to,
                                                  remote::Done<void> done) override
    {
        m_state->log << QStringLiteral("MOVE ") + from.join(QLatin1Char(' ')) + QLatin1Char(' ') + to;
        return change(from.value(0), std::move(done));
    }
    std::unique_ptr<remote::Request> uploadFile(const QString&, const QString& destination, remote::Progress,
                                                remote::Done<void> done) override
    {
        m_state->log << QStringLiteral("PUT ") + destination;
        return change(destination, std::move(done));
    }
    std::unique_ptr<remote::Request> uploadData(const QByteArray&, const QString& destination, remote::Progress,
                                                remote::Done<void> done) override
    {
        m_state->log << QStringLiteral("PUT ") + destination;
        return change(destination, std::move(done));
    }
    // A success writes "bytes of <source>" at the local path, as a real download would.
    std::unique_ptr<remote::Request> download(const QString& source, const QString& localPath, remote::Progress,
                                              remote::Done<void> done) override
    {
        m_state->log << QStringLiteral("GET ") + source;
        return change(source, [done, source, localPath](remote::Result<void> result) {
            if (result) {
                QFile file(localPath);
                if (!file.open(QIODevice::WriteOnly) || file.write("bytes of " + source.toUtf8()) < 0)
                    result = std::unexpected(remote::Failure{QStringLiteral("cannot write ") + localPath});
            }
            done(std::move(result));
        });
    }

private:
    // Cancelling is destroying the request: an answer of a destroyed request never comes.
    struct FakeRequest : remote::Request {
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        ~FakeRequest() override { *alive = false; }
    };

    std::optional<QString> takeFailure() { return std::exchange(m_state->failNext, std::nullopt); }

    std::unique_ptr<remote::Request> change(const QString& address, remote::Done<void> done)
    {
        auto failure = takeFailure();
        if (!failure && m_state->failAt.contains(address))
            failure = m_state->failAt.value(address);
        return answer([done, failure] {
            if (failure)
                done(std::unexpected(remote::Failure{*failure}));
            else
                done({});
        });
    }

    std::unique_ptr<remote::Request> answer(std::function<void()> deliver)
    {
        auto request = std::make_unique<FakeRequest>();
        std::function<void()> guarded = [alive = request->alive, deliver] {
            if (*alive)
                deliver();
        };
        if (m_state->holdAnswers)
            m_state->held << guarded;
        else
            QTimer::singleShot(0, guarded);
        return request;
    }

    std::shared_ptr<State> m_state;
    Rules m_rules;
};

// The rows' names, in order, for comparing a listing at a glance.
inline QStringList hrefs(const QList<remote::Entry>& entries)
{
    QStringList out;
    for (const remote::Entry& e : entries)
        out << e.href;
    return out;
}

} // namespace testsupport
