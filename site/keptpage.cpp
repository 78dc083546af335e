/*
 * Writes the start of a page body under a fixed name per kind, replacing the previous file only
 * when commit() succeeds.
 */
#include "keptpage.h"

#include <QDir>
#include <QSaveFile>

QString keepUnreadablePage(const QString &dir, PageKind kind, const QByteArray &body)
{
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    const QString path = QDir(dir).filePath(kind == PageKind::Listing ? QStringLiteral("unreadable-listing.html")
                                                                      : QStringLiteral("unreadable-messages.html"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // A failed write needs no check here: QSaveFile remembers it and commit() returns false.
    file.write(body.left(int(kKeptPageMaxBytes)));
    return file.commit() ? QDir::toNativeSeparators(path) : QString();
}
