#include "PlatformServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <atomic>

namespace platform {
namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

QDBusConnection connectionTo(const QString& busAddress) {
    if (busAddress.isEmpty())
        return QDBusConnection::sessionBus();
    // every notifier of a given bus gets a connection of its own name
    static std::atomic<int> counter{0};
    return QDBusConnection::connectToBus(busAddress,
                                         QStringLiteral("chenfan-notify-%1").arg(++counter));
}

class FreedesktopNotifier final : public DesktopNotifier {
public:
    FreedesktopNotifier(QString appName, QString desktopEntry, const QString& busAddress)
        : appName_(std::move(appName)), desktopEntry_(std::move(desktopEntry)),
          bus_(connectionTo(busAddress)), ownConnection_(!busAddress.isEmpty()) {}

    ~FreedesktopNotifier() override {
        if (ownConnection_)
            QDBusConnection::disconnectFromBus(bus_.name());
    }

    void Notify(const QString& summary, const QString& body) override {
        if (!bus_.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kService), QString::fromLatin1(kPath),
            QString::fromLatin1(kInterface), QStringLiteral("Notify"));
        QVariantMap hints;
        if (!desktopEntry_.isEmpty())
            hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
        // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1:
        // the server's default)
        call << appName_ << 0u << desktopEntry_ << summary << body << QStringList() << hints << -1;
        // Sent without waiting for the reply: the window never waits on the bus. Without a
        // notification service the bus answers with an error that nobody reads.
        bus_.send(call);
    }

private:
    QString appName_;
    QString desktopEntry_;
    QDBusConnection bus_;
    bool ownConnection_;
};

} // namespace

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(const QString& appName,
                                                     const QString& desktopEntry,
                                                     const QString& busAddress) {
    return std::make_unique<FreedesktopNotifier>(appName, desktopEntry, busAddress);
}

} // namespace platform
