#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

class QThread;

// One file of the folder as it was read: its bytes, or why it could not be.
struct ProfileFile
{
    QString path;
    QByteArray bytes;
    QString error; // empty when read
};
Q_DECLARE_METATYPE(QList<ProfileFile>)

// The folder of a user's site profiles: every *.json in it, read on a
// thread of its own at start and again whenever a file there changes. No
// file is written; a missing folder is made, so the user finds it.
class ProfileFolder : public QObject
{
    Q_OBJECT
public:
    // maxBytes: a larger file is not read, only named.
    ProfileFolder(const QString &folder, qint64 maxBytes);
    ~ProfileFolder() override;

    const QString &folder() const { return m_folder; }
    // Reads the folder now and watches it from then on.
    void start();

signals:
    // The folder's files, in name order, after each change.
    void read(const QList<ProfileFile> &files);

private:
    class Worker;
    const QString m_folder;
    const qint64 m_maxBytes;
    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr; // lives on m_thread, deleted when it ends
};
