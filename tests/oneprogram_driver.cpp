// A program start as far as the one-program key: prints "first" or
// "second"; a first stays until killed.
#include "oneprogram.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    OneProgram one(QString::fromLocal8Bit(argv[1]));
    const bool first = one.claim(qstrcmp(argv[2], "show") == 0);
    std::printf("%s\n", first ? "first" : "second");
    std::fflush(stdout);
    return first ? app.exec() : 0;
}
