/*
 * Builds each diagnostic line as one UTF-8 byte string and writes it with a single call, to the
 * stream in an atomic pointer or to standard output while that is null.
 */
#include "trace.h"

#include <atomic>

namespace {
std::atomic<std::FILE *> traceOut{nullptr};
} // namespace

QString traceLine(const QString &label, const QStringList &values)
{
    QString line = label;
    for (const QString &value : values) {
        line += QLatin1Char(' ');
        for (const QChar c : value) {
            const ushort u = c.unicode();
            // C0 and C1 controls, DEL and the Unicode line and paragraph separators; a newline
            // becomes \x0a.
            if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
                line += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                line += c;
        }
    }
    return line + QLatin1Char('\n');
}

void trace(const QString &label, const QStringList &values)
{
    const QByteArray bytes = traceLine(label, values).toUtf8();
    // One write per line keeps lines from two threads whole.
    std::FILE *out = traceOut.load();
    if (!out)
        out = stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

void redirectTrace(std::FILE *out)
{
    traceOut = out;
}
