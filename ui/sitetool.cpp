#include "sitetool.h"

#include "sitecheck.h"
#include "siteconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// A windowed program on Windows has no console of its own: its output goes
// to the console it was started from, unless it is sent to a file or a pipe.
void useStartingConsole()
{
#ifdef Q_OS_WIN
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        SetConsoleOutputCP(CP_UTF8);
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

void write(std::FILE *to, const QByteArray &utf8)
{
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), to);
    std::fflush(to);
}

} // namespace

std::optional<int> runSiteTool(int &argc, char **argv)
{
    QString tool;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--site-profile") == 0 || std::strcmp(argv[i], "--check-site") == 0)
            tool = QString::fromLatin1(argv[i]);
    if (tool.isEmpty())
        return std::nullopt;
    useStartingConsole();
    SiteLibraries libraries;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (tool == QLatin1String("--site-profile")) {
        // A carried profile by its site's id, else the built-in one.
        const int at = int(args.indexOf(tool));
        const QString id = at + 1 < args.size() ? args[at + 1] : QString();
        if (id.isEmpty() || id.startsWith(QLatin1Char('-'))) {
            write(stdout, builtInProfile()->json);
            return 0;
        }
        QStringList known;
        for (const ShippedProfile &shipped : shippedProfiles()) {
            const QString name = shipped.fileName.chopped(5); // ".json"
            if (name == id) {
                write(stdout, shipped.json);
                return 0;
            }
            known << name;
        }
        write(stderr,
              QStringLiteral("temp-numbers --site-profile: no carried profile %1 (carried: %2)\n")
                  .arg(id, known.join(QStringLiteral(", ")))
                  .toUtf8());
        return 2;
    }
    const int at = int(args.indexOf(tool));
    if (at + 1 >= args.size()) {
        write(stderr, "usage: temp-numbers --check-site FILE\n");
        return 2;
    }
    const QString path = args[at + 1];
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        write(stderr, QStringLiteral("%1: %2\n").arg(path, file.errorString()).toUtf8());
        return 1;
    }
    const SiteCheck check = checkSite(file.read(kMaxProfileBytes + 1), path);
    write(stdout, check.report.toUtf8());
    return check.readable ? 0 : 1;
}
