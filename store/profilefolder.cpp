#include "profilefolder.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

// Changes come in bursts (an editor writes a temporary file, then renames
// it): the folder is read once they have settled.
constexpr int kSettleMs = 300;

class ProfileFolder::Worker : public QObject
{
    Q_OBJECT
public:
    Worker(const QString &folder, qint64 maxBytes)
        : m_folder(folder)
        , m_maxBytes(maxBytes)
    {
    }

    void start()
    {
        m_watcher = new QFileSystemWatcher(this);
        m_settle = new QTimer(this);
        m_settle->setSingleShot(true);
        m_settle->setInterval(kSettleMs);
        connect(m_settle, &QTimer::timeout, this, &Worker::readAll);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
        connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
        QDir().mkpath(m_folder);
        readAll();
    }

signals:
    void read(const QList<ProfileFile> &files);

private:
    void readAll()
    {
        if (!m_watcher->directories().contains(m_folder) && QFileInfo(m_folder).isDir())
            m_watcher->addPath(m_folder);
        if (!m_watcher->files().isEmpty())
            m_watcher->removePaths(m_watcher->files());
        QList<ProfileFile> files;
        const QDir dir(m_folder);
        const QFileInfoList found
            = dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name);
        for (const QFileInfo &info : found) {
            ProfileFile file{info.absoluteFilePath(), {}, {}};
            m_watcher->addPath(file.path);
            QFile f(file.path);
            if (info.size() > m_maxBytes)
                file.error = QStringLiteral("文件超过 %1 KiB").arg(m_maxBytes / 1024);
            else if (!f.open(QIODevice::ReadOnly))
                file.error = QStringLiteral("无法读取：%1").arg(f.errorString());
            else
                file.bytes = f.read(m_maxBytes + 1);
            if (file.error.isEmpty() && file.bytes.size() > m_maxBytes) {
                file.bytes.clear();
                file.error = QStringLiteral("文件超过 %1 KiB").arg(m_maxBytes / 1024);
            }
            files << file;
        }
        emit read(files);
    }

    const QString m_folder;
    const qint64 m_maxBytes;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
};

ProfileFolder::ProfileFolder(const QString &folder, qint64 maxBytes)
    : m_folder(QDir::cleanPath(folder))
    , m_maxBytes(maxBytes)
{
    qRegisterMetaType<QList<ProfileFile>>("QList<ProfileFile>");
}

ProfileFolder::~ProfileFolder()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
}

void ProfileFolder::start()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("profile folder"));
    m_worker = new Worker(m_folder, m_maxBytes);
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &Worker::read, this, &ProfileFolder::read, Qt::QueuedConnection);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, &Worker::start, Qt::QueuedConnection);
}

#include "profilefolder.moc"
