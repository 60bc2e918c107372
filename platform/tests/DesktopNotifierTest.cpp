// The desktop notification, sent to a notification service of the test's own on a private
// session bus that the test starts (dbus-daemon), so that nothing reaches the real desktop.
#include "PlatformServices.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Answers Notify as a notification server does, and remembers what it was asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry per Notify call. desktopEntry comes from the "desktop-entry" hint.
    struct Shown {
        QString appName, icon, summary, body, desktopEntry;
    };
    QList<Shown> shown;

public slots:
    // The arguments follow the freedesktop Notify call: application name, replaced id, icon,
    // summary, body, actions, hints and timeout. The unnamed ones are ignored. The returned id is
    // the count so far, so the first notification gets 1.
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        shown.append({appName, icon, summary, body, hints.value("desktop-entry").toString()});
        return static_cast<uint>(shown.size());
    }
};

// A session bus of the test's own, ended with the test.
class PrivateBus {
public:
    // --print-address=1 writes the bus address on standard output. The loop waits up to 5 s for
    // that line. If the daemon does not start, or prints nothing, the address stays empty and the
    // tests stop on their first assertion.
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(5000))
            return;
        QElapsedTimer t;
        t.start();
        while (!daemon_.canReadLine() && t.elapsed() < 5000)
            daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        // With --nofork the daemon stays this process's child, so killing it here ends the bus
        // with the test.
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// qWait runs the event loop, which lets D-Bus calls reach the fake on this same thread. The last
// check, after the 5 s timeout, gives the final answer.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QTest::qWait(20);
    return done();
}

} // namespace

TEST(DesktopNotifier, ReachesTheNotificationServiceOnTheBus) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    // A second named connection in the same process acts as the notification service.
    QDBusConnection server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("server"));
    ASSERT_TRUE(server.isConnected());
    FakeNotificationServer fake;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                      QDBusConnection::ExportAllSlots));
    // Claiming the well-known name is what routes the notifier's calls to the fake.
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    auto notifier = platform::makeDesktopNotifier(QStringLiteral("晨帆FLV视频转换器"),
                                                  QStringLiteral("example.app"), bus.address());
    notifier->Notify(QStringLiteral("转换完成"), QStringLiteral("3 个文件转换成功，1 个失败"));
    // Notify returns at once, so the call arrives later and has to be waited for.
    ASSERT_TRUE(waitFor([&] { return !fake.shown.isEmpty(); }));
    const auto& s = fake.shown.first();
    EXPECT_EQ(s.appName, QStringLiteral("晨帆FLV视频转换器"));
    EXPECT_EQ(s.summary, QStringLiteral("转换完成"));
    EXPECT_EQ(s.body, QStringLiteral("3 个文件转换成功，1 个失败"));
    // The icon and the desktop-entry hint both come from the desktopEntry argument.
    EXPECT_EQ(s.icon, QStringLiteral("example.app"));
    EXPECT_EQ(s.desktopEntry, QStringLiteral("example.app"));
    // Dropping the named connection lets a later test open one called "server" again.
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
}

TEST(DesktopNotifier, WithoutAServiceOrABusNothingHappensAndNothingWaits) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    // The first address is a bus with no notification service, and the second is a bus that does
    // not exist. In both cases Notify has to return within 1 s.
    for (const QString& address : {bus.address(), QStringLiteral("unix:path=/nonexistent/bus")}) {
        auto notifier = platform::makeDesktopNotifier(QStringLiteral("app"), {}, address);
        QElapsedTimer t;
        t.start();
        notifier->Notify(QStringLiteral("a"), QStringLiteral("b"));
        EXPECT_LT(t.elapsed(), 1000) << address.toStdString();
    }
}

#include "DesktopNotifierTest.moc"
