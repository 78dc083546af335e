#pragma once

#include <QString>
#include <QStringList>

// One diagnostic line on standard output: a short label, then the values.
// Control characters in values (site text among them) are written escaped so
// a page cannot forge lines or drive the terminal.
void trace(const QString &label, const QStringList &values = {});
