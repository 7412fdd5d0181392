/*
 * Drives a notification centre and checks which handlers run, in what order and on which thread.
 * Most tests register handlers that write to a shared log, post a notification, then compare and
 * empty that log. Registrations are tied either to a QObject or to a returned token, and tests
 * cover how each kind ends. The last part covers typed names, partly at compile time through
 * concepts and partly by posting. Handlers refer to locals of their test, so nothing may be posted
 * to them once those locals are gone.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <gtest/gtest.h>
#include <thread>

using foundation::Notification;
using foundation::NotificationCenter;
using foundation::ObserverToken;

namespace {

// Observers append "who:what" to one log.
struct Log {
    // Kept in call order, so comparing the list checks the sequence as well as who was called.
    QStringList entries;
    // The handler keeps a copy of the label but only a pointer to this log, so the log must stay
    // in place for as long as posts can reach it. With the label "a", a post of "A" adds "a:A".
    NotificationCenter::Handler as(const QString& who)
    {
        return [this, who](const Notification& n) { entries << who + QLatin1Char(':') + n.name; };
    }
    // Leaves the log empty, so the next check sees only calls made since this one.
    QStringList take() { return std::exchange(entries, {}); }
};

} // namespace

TEST(NotificationCenter, CallsMatchingObserversInRegistrationOrder)
{
    NotificationCenter center;
    Log log;
    QObject a;
    QObject b;
    Notification received;
    center.addObserver(&a, QStringLiteral("A"), log.as(QStringLiteral("a")));
    // Registered without a name, this handler receives A, B and C alike. The token has to be held
    // in a variable, because the registration ends with it.
    ObserverToken every = center.addObserver(QString(), [&](const Notification& n) {
        log.entries << QStringLiteral("*:") + n.name;
        // Copied because the object and the user info are examined after the post has returned.
        received = n;
    });
    // For name B, b comes before a although a was the first observer known to the centre. The
    // order is that of the single registrations, not of the observers.
    center.addObserver(&b, QStringLiteral("B"), log.as(QStringLiteral("b")));
    center.addObserver(&a, QStringLiteral("B"), log.as(QStringLiteral("a")));

    center.postNotificationName(QStringLiteral("A"), QVariant(42), {{QStringLiteral("key"), QStringLiteral("value")}});
    EXPECT_EQ(log.take(), (QStringList{"a:A", "*:A"}));
    EXPECT_EQ(received.object, QVariant(42));
    EXPECT_EQ(received.userInfo.value(QStringLiteral("key")), QVariant(QStringLiteral("value")));

    center.postNotification({QStringLiteral("B"), {}, {}});
    EXPECT_EQ(log.take(), (QStringList{"*:B", "b:B", "a:B"}));
    // Nobody registered for C by name, which leaves the nameless handler alone.
    center.postNotificationName(QStringLiteral("C"));
    EXPECT_EQ(log.take(), (QStringList{"*:C"}));
}

// Neither observer is removed by hand, so the centre itself must notice that they are gone. One
// dies before the post, the other in the middle of it.
TEST(NotificationCenter, DestroyedObserversAreNeverCalled)
{
    NotificationCenter center;
    Log log;
    auto early = std::make_unique<QObject>();
    auto late = std::make_unique<QObject>();
    QObject killer;
    center.addObserver(early.get(), QStringLiteral("N"), log.as(QStringLiteral("early")));
    center.addObserver(&killer, QStringLiteral("N"), [&](const Notification&) {
        log.entries << QStringLiteral("killer");
        // The observer destroyed here still has its turn ahead in the running post, so a liveness
        // check made only at the start of the post would not be enough.
        late.reset();
    });
    center.addObserver(late.get(), QStringLiteral("N"), log.as(QStringLiteral("late")));
    early.reset();

    center.postNotificationName(QStringLiteral("N"));
    EXPECT_EQ(log.take(), QStringList{"killer"});
}

// Both removal calls run against the same three registrations. The one held by the other observer
// must survive every row, which shows that removal goes by observer and not by name alone.
TEST(NotificationCenter, RemovesAnObserversRegistrations)
{
    struct Case {
        const char* remove; // null: every registration
        QStringList stillCalled;
    };
    // Null and "" both clear A and B. "A" leaves B in place, and "C" changes nothing because this
    // observer never registered for C.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"A", {"o:B"}},
        {"C", {"o:A", "o:B"}},
    };
    for (const Case& c : cases) {
        NotificationCenter center;
        Log log;
        QObject observer;
        QObject other;
        center.addObserver(&observer, QStringLiteral("A"), log.as(QStringLiteral("o")));
        center.addObserver(&observer, QStringLiteral("B"), log.as(QStringLiteral("o")));
        center.addObserver(&other, QStringLiteral("C"), log.as(QStringLiteral("other")));
        if (c.remove)
            center.removeObserver(&observer, QString::fromLatin1(c.remove));
        else
            center.removeObserver(&observer);
        // Posting in this order puts the other observer's entry last, where the expected list has
        // it appended.
        for (const char* name : {"A", "B", "C"})
            center.postNotificationName(QString::fromLatin1(name));
        EXPECT_EQ(log.take(), c.stillCalled + QStringList{"other:C"}) << (c.remove ? c.remove : "(all)");
    }
}

// In the first post, third is removed before its turn and stays silent, while added arrives too
// late for that round. The second post then reaches second and added only.
TEST(NotificationCenter, ObserversMayChangeTheRegistrationsDuringAPost)
{
    NotificationCenter center;
    Log log;
    QObject first;
    QObject second;
    QObject third;
    QObject added;
    center.addObserver(&first, QStringLiteral("N"), [&](const Notification& n) {
        log.entries << QStringLiteral("first");
        // The handler goes on using its captures after removing its own registration, so the
        // centre must keep the callable alive until it returns.
        center.removeObserver(&first);
        center.removeObserver(&third, QStringLiteral("N"));
        center.addObserver(&added, QStringLiteral("N"), log.as(QStringLiteral("added")));
    });
    center.addObserver(&second, QStringLiteral("N"), [&](const Notification& n) {
        log.entries << QStringLiteral("second");
        // True only for the first post, which carries true. The second carries no object, so no
        // nested post follows.
        if (n.object.toBool())
            center.postNotificationName(QStringLiteral("Nested"));
    });
    center.addObserver(&second, QStringLiteral("Nested"), log.as(QStringLiteral("second")));
    center.addObserver(&third, QStringLiteral("N"), log.as(QStringLiteral("third")));

    center.postNotificationName(QStringLiteral("N"), true);
    EXPECT_EQ(log.take(), (QStringList{"first", "second", "second:Nested"}));
    center.postNotificationName(QStringLiteral("N"));
    EXPECT_EQ(log.take(), (QStringList{"second", "added:N"}));
}

// Of the three tokens one dies by scope, one is moved on and one is reset, so a single handler is
// left when the post comes.
TEST(NotificationCenter, TokenRegistrationLastsAsLongAsItsToken)
{
    Log log;
    // Declared outside the block so that it is still held after the centre has been destroyed.
    ObserverToken outliving;
    {
        NotificationCenter center;
        ObserverToken dropped = center.addObserver(QStringLiteral("N"), log.as(QStringLiteral("dropped")));
        ObserverToken moved = center.addObserver(QStringLiteral("N"), log.as(QStringLiteral("moved")));
        ObserverToken reset = center.addObserver(QStringLiteral("N"), log.as(QStringLiteral("reset")));
        { ObserverToken gone = std::move(dropped); }
        // The registration follows the move. The emptied source token no longer controls it.
        outliving = std::move(moved);
        reset.reset();
        EXPECT_FALSE(reset);
        center.postNotificationName(QStringLiteral("N"));
        EXPECT_EQ(log.take(), QStringList{"moved:N"});
    }
    // A token converts to true while it holds a registration, whether or not the centre still
    // exists.
    EXPECT_TRUE(outliving);
    outliving.reset(); // its centre is gone: nothing to remove
}

// No event loop runs here, so a call queued to the observer's own thread would never arrive.
TEST(NotificationCenter, ObserversRunOnThePostingThread)
{
    auto& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    // Starts as the id of no thread, so a handler that was never called fails the final
    // comparison.
    std::thread::id calledOn;
    QObject observer;
    center.addObserver(&observer, QStringLiteral("FromWorker"), [&](const Notification&) {
        calledOn = std::this_thread::get_id();
    });
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        center.postNotificationName(QStringLiteral("FromWorker"));
    });
    // Joining first makes both ids written by the worker visible here without a lock.
    worker.join();
    EXPECT_EQ(calledOn, workerId);
}

namespace {

// Stands for a payload type unrelated to any of the names below.
struct Record {
    int id = 0;
};

const foundation::NotificationName<int> kCounted{QStringLiteral("Counted")};
const foundation::NotificationName<QUrl> kLinked{QStringLiteral("Linked")};
const foundation::NotificationName<> kBare{QStringLiteral("Bare")};

// Asks whether the call compiles. A refused type yields false rather than a build error, which
// lets the assertions below test refusals.
template <class Name, class Arg>
concept Postable = requires(NotificationCenter& center, const Name& name, Arg arg) { center.post(name, arg); };
template <class Name, class Fn>
concept Observable = requires(NotificationCenter& center, QObject* observer, const Name& name, Fn fn) {
    center.observe(observer, name, fn);
};

// Only the name's very type goes in, and only a handler taking it comes out.
static_assert(Postable<foundation::NotificationName<int>, int>);
static_assert(!Postable<foundation::NotificationName<int>, Record*>);
// A double would convert to int silently, so post must compare types and not merely accept what
// converts.
static_assert(!Postable<foundation::NotificationName<int>, double>);
static_assert(!Postable<foundation::NotificationName<QUrl>, QString>);
static_assert(!Postable<foundation::NotificationName<>, int>);
static_assert(Observable<foundation::NotificationName<QUrl>, void (*)(const QUrl&)>);
static_assert(!Observable<foundation::NotificationName<QUrl>, void (*)(const QString&)>);
static_assert(!Observable<foundation::NotificationName<int>, void (*)(const Record*)>);
static_assert(!Observable<foundation::NotificationName<>, void (*)(int)>);

} // namespace

TEST(NotificationCenter, TheTypedFormCarriesItsPayloadOverTheNamedCentre)
{
    NotificationCenter center;
    QObject observer;
    QList<int> counts;
    QList<QUrl> links;
    int bare = 0;
    QStringList untyped;
    center.observe(&observer, kCounted, [&](const int& n) { counts << n; });
    ObserverToken token = center.observe(kLinked, [&](const QUrl& url) { links << url; });
    center.observe(&observer, kBare, [&] { ++bare; });
    // Listens beside the typed observers on the same centre, to show that typed posts travel under
    // their plain string names.
    ObserverToken every = center.addObserver(QString(), [&](const Notification& n) { untyped << n.name; });

    center.post(kCounted, 7);
    center.post(kLinked, QUrl(QStringLiteral("https://example.org/")));
    center.post(kBare);
    EXPECT_EQ(counts, QList<int>{7});
    EXPECT_EQ(links, QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
    EXPECT_EQ(bare, 1);
    EXPECT_EQ(untyped, (QStringList{"Counted", "Linked", "Bare"})) << "the same names on the untyped centre";

    // An untyped post of a typed name with another object, or none, does not reach the
    // typed observer; a name without payload is reached whatever was sent.
    center.postNotificationName(kCounted.name, QStringLiteral("seven"));
    center.postNotificationName(kCounted.name);
    center.postNotificationName(kBare.name, 3);
    EXPECT_EQ(counts, QList<int>{7});
    EXPECT_EQ(bare, 2);

    // The token ends only the link registration. The count and bare ones belong to the observer
    // and need their own removal, after which the totals stay at one count plus one link.
    token.reset();
    center.removeObserver(&observer);
    center.post(kCounted, 8);
    center.post(kLinked, QUrl(QStringLiteral("https://example.org/b")));
    EXPECT_EQ(counts.size() + links.size(), 2) << "removed like any registration";
}
