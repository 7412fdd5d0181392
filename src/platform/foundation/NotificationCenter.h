#pragma once
// Synchronous notifications by name, with an object and user info.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

class QObject;

namespace foundation {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// What a notification without an object carries.
struct NoPayload {};

// A notification's name with the type of the object it carries: posting or observing it with
// another type does not compile. The text is its name on the centre.
template <class Payload = NoPayload>
struct NotificationName {
    QString name;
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

    // The typed form, over the names above. The payload must be of the name's very type: a
    // record where its id is expected, or text where a URL is, does not compile.
    template <class Payload, class Arg>
        requires(!std::same_as<Payload, NoPayload> && std::same_as<std::remove_cvref_t<Arg>, Payload>)
    void post(const NotificationName<Payload>& name, Arg&& payload)
    {
        postNotificationName(name.name, QVariant::fromValue(std::forward<Arg>(payload)));
    }
    void post(const NotificationName<NoPayload>& name) { postNotificationName(name.name); }

    // fn takes the payload (nothing for a name without one). A post of the name made through
    // the untyped form with an object of another type does not reach it.
    template <class Payload, class Fn>
        requires(!std::same_as<Payload, NoPayload> && std::invocable<Fn&, const Payload&>)
    void observe(QObject* observer, const NotificationName<Payload>& name, Fn fn)
    {
        addObserver(observer, name.name, typed<Payload>(std::move(fn)));
    }
    template <class Fn>
        requires std::invocable<Fn&>
    void observe(QObject* observer, const NotificationName<NoPayload>& name, Fn fn)
    {
        addObserver(observer, name.name, [fn = std::move(fn)](const Notification&) mutable { fn(); });
    }
    template <class Payload, class Fn>
        requires(!std::same_as<Payload, NoPayload> && std::invocable<Fn&, const Payload&>)
    [[nodiscard]] ObserverToken observe(const NotificationName<Payload>& name, Fn fn)
    {
        return addObserver(name.name, typed<Payload>(std::move(fn)));
    }
    template <class Fn>
        requires std::invocable<Fn&>
    [[nodiscard]] ObserverToken observe(const NotificationName<NoPayload>& name, Fn fn)
    {
        return addObserver(name.name, [fn = std::move(fn)](const Notification&) mutable { fn(); });
    }

private:
    template <class Payload, class Fn>
    static Handler typed(Fn fn)
    {
        return [fn = std::move(fn)](const Notification& notification) mutable {
            if (notification.object.metaType() == QMetaType::fromType<Payload>())
                fn(notification.object.value<Payload>());
        };
    }

    std::shared_ptr<detail::NotificationCenterState> d;
};

} // namespace foundation
