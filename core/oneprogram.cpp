#include "oneprogram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#else
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#endif

namespace {

// The same for every path that names the folder.
QString keyName(const QString &folder)
{
    QString path = QFileInfo(folder).canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
#ifdef Q_OS_WIN
    path = path.toLower();
#endif
    return QStringLiteral("temp-numbers-")
        + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

const QByteArray kShow = "show\n";

} // namespace

#ifdef Q_OS_WIN

// A named event of the session: it goes with the process that made it, so
// a crash leaves no key behind. The second sets it to ask for the window.
struct OneProgram::Key
{
    HANDLE event = nullptr;
    std::unique_ptr<QWinEventNotifier> notifier;
    ~Key()
    {
        notifier.reset();
        if (event)
            CloseHandle(event);
    }
};

OneProgram::OneProgram(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_name(QStringLiteral("Local\\") + keyName(dataFolder))
    , m_folder(dataFolder)
{
}

OneProgram::~OneProgram() = default;

bool OneProgram::claim(bool show)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, reinterpret_cast<const wchar_t *>(m_name.utf16()));
    if (!event)
        return true; // no key to be had: start all the same
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        m_key = std::make_unique<Key>();
        m_key->event = event;
        m_key->notifier = std::make_unique<QWinEventNotifier>(event);
        connect(m_key->notifier.get(), &QWinEventNotifier::activated, this, &OneProgram::showWanted);
        return true;
    }
    if (show) {
        // Windows lets the first take the foreground only when we allow it.
        AllowSetForegroundWindow(ASFW_ANY);
        SetEvent(event);
    }
    CloseHandle(event);
    return false;
}

#else

// A lock file in the data folder, which a crashed first leaves stale (its
// process is gone), and a local socket the second writes to.
struct OneProgram::Key
{
    std::unique_ptr<QLockFile> lock;
    QLocalServer server;
};

OneProgram::OneProgram(const QString &dataFolder, QObject *parent)
    : QObject(parent)
    , m_name(keyName(dataFolder))
    , m_folder(dataFolder)
{
}

OneProgram::~OneProgram() = default;

bool OneProgram::claim(bool show)
{
    QDir().mkpath(m_folder);
    auto lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("program.lock")));
    lock->setStaleLockTime(0); // held for as long as the program runs
    if (lock->tryLock(0) || lock->error() != QLockFile::LockFailedError) {
        m_key = std::make_unique<Key>();
        m_key->lock = std::move(lock);
        // A socket a crashed first left behind is taken over.
        QLocalServer::removeServer(m_name);
        m_key->server.setSocketOptions(QLocalServer::UserAccessOption);
        m_key->server.listen(m_name);
        connect(&m_key->server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *peer = m_key->server.nextPendingConnection()) {
                connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                    if (peer->canReadLine() && peer->readLine() == kShow)
                        emit showWanted();
                });
            }
        });
        return true;
    }
    if (!show)
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // The first holds the lock but does not answer (hung, or ending): a
    // second program rather than none.
    if (!socket.waitForConnected(2000))
        return true;
    socket.write(kShow);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    return false;
}

#endif
