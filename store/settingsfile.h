#pragma once

#include <QString>
#include <QVariant>

// settings.ini, read and written a key at a time. A file that cannot be read
// (damaged, or a folder where the file would be) counts as none and is never
// written over, so that nothing the user had in it is lost to a default; it
// is looked at again before each write, as another program may have changed it.
class SettingsFile
{
public:
    explicit SettingsFile(QString path);

    const QString &path() const { return m_path; }
    // Absent, or INI text that reads whole.
    bool readable() const;
    // The key's value; fallback when the file is absent, damaged or lacks it.
    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    // Written at once; false, and nothing written, while the file cannot be read.
    bool setValue(const QString &key, const QVariant &value) const;

private:
    QString m_path;
};
