/*
 * Asks logind over the system bus to announce PrepareForSleep, which comes with true before sleep
 * and false after it; only the false one becomes woke().
 */
#include "systemwake.h"

#include <QDBusConnection>

SystemWake::SystemWake()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus nothing is connected, and the object simply stays silent.
    if (bus.isConnected())
        bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                    SLOT(prepareForSleep(bool)));
}

SystemWake::~SystemWake() = default;

void SystemWake::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit woke();
}
