// Another copy of the program keeping messages, in a process of its own:
//   record_driver FILE NUMBER PAGES [takes]
//       keeps PAGES pages of 20 new messages for NUMBER (0: without end), and
//       with "takes" a take before each page, printing "kept N" once page N
//       is written.
#include "recordwait.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    MessageRecord record(args[1]);
    const QString number = args[2];
    const int pages = args[3].toInt();
    const bool withTakes = args.value(4) == QLatin1String("takes");
    for (int i = 0; pages == 0 || i < pages; ++i) {
        QList<KeptMessage> page;
        for (int m = 19; m >= 0; --m) {
            const QString time = QStringLiteral("2026-12-%1 10:%2:%3")
                                     .arg(1 + i / 3600 % 28, 2, 10, QLatin1Char('0'))
                                     .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0'));
            page << KeptMessage{number, time, time, QStringLiteral("page %1 message %2").arg(i).arg(m), {}, {}};
        }
        if (withTakes) {
            const QDateTime at = QDateTime::currentDateTimeUtc();
            record.keepTake({number, QStringLiteral("Telegram"), {}, at, at, TakeOutcome::Refused, 0});
        }
        record.keep(number, page);
        recordIdle(record);
        if (!record.state().writeFailure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(record.state().writeFailure));
            return 1;
        }
        std::printf("kept %d\n", i + 1);
        std::fflush(stdout);
    }
    return 0;
}
