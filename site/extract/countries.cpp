#include "countries.h"

#include <QHash>

namespace {

struct CountryName
{
    const char *code;
    const char *name;
    int main; // the Chinese name the program shows
};

#include "country_names.h"

struct Tables
{
    QHash<QString, QString> keyOf;  // folded name or code -> code
    QHash<QString, QString> nameOf; // code -> Chinese name
};

QString folded(const QString &text)
{
    return text.simplified().toCaseFolded();
}

const Tables &tables()
{
    static const Tables built = [] {
        Tables t;
        for (const CountryName &c : kCountryNames) {
            const QString code = QString::fromLatin1(c.code);
            const QString name = QString::fromUtf8(c.name);
            t.keyOf.insert(folded(code), code);
            // A name two territories share in some variant is no one's.
            const QString key = folded(name);
            const auto it = t.keyOf.constFind(key);
            if (it == t.keyOf.constEnd())
                t.keyOf.insert(key, code);
            else if (*it != code)
                t.keyOf[key] = QString();
            if (c.main)
                t.nameOf.insert(code, name);
        }
        return t;
    }();
    return built;
}

} // namespace

QString countryKey(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString code = tables().keyOf.value(folded(trimmed));
    return code.isEmpty() ? trimmed : code;
}

QString countryName(const QString &key)
{
    return tables().nameOf.value(key, key);
}
