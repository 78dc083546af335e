#pragma once

#include <QByteArray>
#include <QString>

enum class PageKind { Listing, Messages };

// The last page of each kind that answered in a layout this program does not
// read, kept so that a user can send it in a report: one file a kind, at most
// kKeptPageMaxBytes of it, written whole or not at all. Any thread.
constexpr qint64 kKeptPageMaxBytes = 256 * 1024;

// Returns the file's path, or empty when dir is empty or the file could not
// be written.
QString keepUnreadablePage(const QString &dir, PageKind kind, const QByteArray &body);
