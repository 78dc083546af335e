#pragma once

#include <QString>
#include <QStringList>

// The text of one diagnostic line: a short label, then the values, with
// control characters in values (site text among them) written escaped so a
// page cannot forge lines or drive the terminal.
QString traceLine(const QString &label, const QStringList &values = {});

// Writes traceLine() to standard output.
void trace(const QString &label, const QStringList &values = {});
