#pragma once

#include <QObject>
#include <QString>

#include <memory>

// One program per user's data folder: a second start hands over to the
// first and ends. The key is the folder, so an installed copy and a portable
// one that share it count as one.
class OneProgram : public QObject
{
    Q_OBJECT
public:
    explicit OneProgram(const QString &dataFolder, QObject *parent = nullptr);
    ~OneProgram() override;

    // True when this is the first: it takes the key and listens. False when
    // another runs; with show, it is asked to bring its window forward.
    // A first that crashed leaves nothing that holds the key.
    bool claim(bool show);

signals:
    // A second start asked for the window.
    void showWanted();

private:
    struct Key;
    std::unique_ptr<Key> m_key;
    QString m_name;
    QString m_folder;
};
