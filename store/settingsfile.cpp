#include "settingsfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextCodec>

namespace {

// QSettings reads almost any bytes as INI and would write its reading of
// them back: a file is taken only as UTF-8 text whose every line is a
// section, a key=value or a comment.
bool looksLikeIni(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0)
        return false;
    for (const QByteArray &raw : bytes.split('\n')) {
        for (const char c : raw)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r')
                return false;
        const QByteArray line = raw.trimmed();
        // Qt takes ';' for a comment, not '#': it would not write such a file back.
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') ? !line.endsWith(']') : line.indexOf('=') < 1)
            return false;
    }
    return true;
}

} // namespace

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
{
}

bool SettingsFile::readable() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return true;
    QFile file(m_path);
    return !info.isDir() && file.open(QIODevice::ReadOnly) && looksLikeIni(file.readAll());
}

QVariant SettingsFile::value(const QString &key, const QVariant &fallback) const
{
    if (!readable())
        return fallback;
    const QSettings settings(m_path, QSettings::IniFormat);
    return settings.status() == QSettings::NoError ? settings.value(key, fallback) : fallback;
}

bool SettingsFile::setValue(const QString &key, const QVariant &value) const
{
    if (!readable())
        return false;
    QSettings settings(m_path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError || !settings.isWritable())
        return false;
    settings.setValue(key, value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
