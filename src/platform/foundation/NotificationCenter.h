#pragma once
// Synchronous notifications by name, with an object and user info.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class QObject;

namespace foundation {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

namespace detail {
struct NotificationCenterState;
}

// Keeps a registration for as long as it lives; it may outlive its centre.
class [[nodiscard]] ObserverToken {
public:
    ObserverToken() = default;
    ~ObserverToken();
    ObserverToken(ObserverToken&& other) noexcept;
    ObserverToken& operator=(ObserverToken&& other) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;

    // Removes the registration now.
    void reset();
    explicit operator bool() const { return m_id != 0; }

private:
    friend class NotificationCenter;
    ObserverToken(std::weak_ptr<detail::NotificationCenterState> center, quint64 id);
    std::weak_ptr<detail::NotificationCenterState> m_center;
    quint64 m_id = 0;
};

// Observers run on the posting thread, in the order they registered. An empty name observes
// every notification. Safe from any thread; the registry's lock is never held while an
// observer runs, so observers may post, add and remove observers (themselves included). One
// removed during a post is not called later in that post; one added during a post is first
// called by the next post.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The registration goes when observer is destroyed.
    void addObserver(QObject* observer, const QString& name, Handler fn);
    // For owners that are not QObjects: the registration goes with the token.
    [[nodiscard]] ObserverToken addObserver(const QString& name, Handler fn);

    // Every registration of observer, or those for one name; an empty name, as in
    // registering, stands for every name and removes them all.
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, const QString& name);

    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

private:
    std::shared_ptr<detail::NotificationCenterState> d;
};

} // namespace foundation
