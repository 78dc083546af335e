// Another copy of the program's saved numbers, in a process of its own:
//   saved_driver FILE list            prints number, country and note per line
//   saved_driver FILE save NUMBER...  saves each number in turn
#include "storewait.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    SavedNumbers saved(args[1]);
    if (args[2] == QLatin1String("list")) {
        if (!loadNow(saved).ok())
            return 1;
        for (const SavedNumber &n : saved.numbers())
            std::printf("%s\t%s\t%s\n", qPrintable(n.number), n.country.toUtf8().constData(),
                        n.note.toUtf8().constData());
        return 0;
    }
    if (args[2] == QLatin1String("save")) {
        for (const QString &number : args.mid(3)) {
            const StoreOutcome outcome = saveNow(saved, number, QStringLiteral("在线"), QStringLiteral("中国"));
            if (!outcome.ok()) {
                std::fprintf(stderr, "%s\n", outcome.reason.toUtf8().constData());
                return 1;
            }
        }
        return 0;
    }
    return 2;
}
