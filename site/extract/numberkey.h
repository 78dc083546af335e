#pragma once

#include <QString>

// A number as the program keys it: the number itself on the built-in site,
// "number@site" on another, so that the same number listed by two sites is
// two numbers wherever the program keeps, watches or reads one. A site's id
// holds no '@'; a number may, so the last one divides them.
inline QString numberKey(const QString &site, const QString &number)
{
    return site.isEmpty() ? number : number + QLatin1Char('@') + site;
}

// The number as its site writes it and is asked for it.
inline QString numberOf(const QString &key)
{
    const int at = key.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? key : key.left(at);
}

// The site's id; empty for the built-in site.
inline QString siteOf(const QString &key)
{
    const int at = key.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : key.mid(at + 1);
}

// A site's id made from its profile's file name: what the program keys its
// numbers by, the same on every run.
inline QString siteIdOf(QString baseName)
{
    return baseName.replace(QLatin1Char('@'), QLatin1Char('_'));
}
