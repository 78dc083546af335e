/*
 * Starts a sample site, either as a child Python process or through a site already running, and
 * steers it over HTTPS with requests under /__control/. The constructor takes the port from a
 * "PORT n" line and leaves m_port at 0 when none comes, so check isRunning() before any other
 * call. Faults, gates, messages and logs all go through control(), which ends the program on a
 * refusal, while spawnerControl() hands a failure back to its caller. The file readers also end
 * the program when a file cannot be opened.
 */
#include "samplesite.h"

#include "pageclient.h"

#include <QFile>
#include <QUrl>
#include <QtTest>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

QByteArray sampleCaPem()
{
    QFile file(QStringLiteral(SAMPLE_CERT_DIR "/ca.pem"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the sample CA");
    return file.readAll();
}

// The folder macro has to be a string literal, as it is joined to "/" at compile time. The file is
// opened without text mode, so line endings stay as stored.
QByteArray readFixture(const QString &name)
{
    QFile file(QStringLiteral(FIXTURE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(name));
    return file.readAll();
}

QByteArray readProfileExample(const QString &name)
{
    QFile file(QStringLiteral(PROFILE_EXAMPLES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read example profile %s", qPrintable(name));
    return file.readAll();
}

QByteArray readSampleSiteFile(const QString &name)
{
    QFile file(QStringLiteral(SAMPLE_SITE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the sample site's %s", qPrintable(name));
    return file.readAll();
}

SampleSite::SampleSite(const QStringList &extraArgs)
{
    // Under Wine a Python started from here runs, but its output never reaches
    // us and it outlives the test: a site already running on the build machine
    // starts one for the Windows build.
    m_spawner = qgetenv("SAMPLE_SITE_SPAWNER");
    if (!m_spawner.isEmpty()) {
        // The arguments travel as one value joined by spaces, so a single argument must not
        // contain a space itself.
        const PageResult result = spawnerControl("spawn?args=" + QUrl::toPercentEncoding(extraArgs.join(' ')));
        if (result.ok() && result.body.startsWith("PORT "))
            m_port = result.body.mid(5).trimmed().toInt();
        if (m_port <= 0)
            qWarning("sample site did not start: %s %s", result.body.constData(), qPrintable(result.outcome.reason));
        // m_process is never started on this path; the destructor tests m_spawner again to tell
        // the two cases apart.
        return;
    }
#ifdef _WIN32
    qWarning("sample site did not start: SAMPLE_SITE_SPAWNER must name a running sample site (see test.sh)");
    return;
#endif
    // The site's error output goes straight to the test's own, which leaves standard output for
    // the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PYTHON_EXECUTABLE),
                    QStringList{QStringLiteral(SAMPLE_SITE_DIR "/server.py"), QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--certs"), QStringLiteral(SAMPLE_CERT_DIR),
                                QStringLiteral("--exit-with-parent")}
                        + extraArgs);
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    // The line may arrive in pieces, so they are gathered until a newline, for about 15 s at most.
    // A process that exits or fails to start ends the wait early.
    while (!line.contains('\n') && timer.elapsed() < 15000 && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        line += m_process.readAllStandardOutput();
    }
    // "PORT 40123\n" gives 40123: mid(5) drops the prefix and trimmed() the newline. Text that is
    // no number gives 0, which counts as not started.
    if (line.startsWith("PORT "))
        m_port = line.mid(5).trimmed().toInt();
    if (m_port <= 0)
        qWarning("sample site did not start: %s", line.constData());
}

SampleSite::~SampleSite()
{
    if (!m_spawner.isEmpty()) {
        spawnerControl("stop?port=" + QByteArray::number(m_port));
        return;
    }
    m_process.kill();
    // kill() does not wait, so this gives the process up to 5 s to end before m_process is
    // destroyed.
    m_process.waitForFinished(5000);
}

QByteArray SampleSite::baseUrl() const
{
    // A host name, not an IP address: Schannel matches certificates by DNS name only.
    return "https://localhost:" + QByteArray::number(m_port);
}

// Built anew on each call, so a caller can change its copy without affecting the site or later
// calls.
SiteConfig SampleSite::config() const
{
    SiteConfig config;
    config.baseUrl = baseUrl();
    config.caPem = sampleCaPem();
    // Short enough to keep the failure tests quick, long enough that a loaded
    // machine running sanitizer builds never trips them on a healthy page.
    config.limits.connect = std::chrono::milliseconds(10000);
    config.limits.stall = std::chrono::milliseconds(5000);
    config.limits.total = std::chrono::milliseconds(30000);
    return config;
}

// command goes into the URL as it stands, so callers must percent-encode the values in it.
QByteArray SampleSite::control(const QByteArray &command)
{
    PageClient client(config());
    const PageResult result = client.get(baseUrl() + "/__control/" + command);
    if (!result.ok() || result.status != 200) {
        // An answer with a status other than 200 explains itself in its body; without an answer
        // only the outcome has a reason.
        const QByteArray why = result.ok() ? result.body : result.outcome.reason.toUtf8();
        // A failure recorded here would not stop the test, which would then
        // wait on a site that is not doing what it was told: stop here.
        qFatal("sample site refused %s: %s", command.constData(), why.constData());
    }
    return result.body;
}

namespace {

// There is no default case, so compilers can warn when a new Fault has no name here.
const char *wireName(Fault kind)
{
    switch (kind) {
    case Fault::None:
        return "none";
    case Fault::Reset:
        return "reset";
    case Fault::ResetBody:
        return "reset-body";
    case Fault::Hang:
        return "hang";
    case Fault::StallBody:
        return "stall-body";
    case Fault::Empty:
        return "empty";
    case Fault::Status:
        return "status";
    case Fault::Latency:
        return "latency";
    case Fault::Gate:
        return "gate";
    case Fault::Redirect:
        return "redirect";
    case Fault::Moved:
        return "moved";
    case Fault::Hops:
        return "hops";
    case Fault::Huge:
        return "huge";
    case Fault::HugeNoLength:
        return "huge-nolength";
    case Fault::GzipBomb:
        return "gzipbomb";
    case Fault::Body:
        return "body";
    }
    return "?";
}

} // namespace

void SampleSite::setFault(const QByteArray &path, Fault kind, const QByteArray &arg)
{
    // Encoding keeps a path that is itself encoded intact: "%2B" is sent as "%252B", and one
    // decoding gives "%2B" back.
    control("fault?path=" + QUrl::toPercentEncoding(QString::fromUtf8(path)) + "&kind=" + wireName(kind)
            + "&arg=" + QUrl::toPercentEncoding(QString::fromUtf8(arg)));
}

PageResult SampleSite::spawnerControl(const QByteArray &command) const
{
    SiteConfig spawner = config();
    // config() carries this site's own address, whose port is still 0 while the constructor runs;
    // only its CA and limits are kept.
    spawner.baseUrl = m_spawner;
    return PageClient(spawner).get(m_spawner + "/__control/" + command);
}

void SampleSite::openGate(const QByteArray &path)
{
    control("open?path=" + QUrl::toPercentEncoding(QString::fromUtf8(path)));
}

void SampleSite::addMessage(const QString &number, const QString &text, bool markup)
{
    // The leading + of a number must be encoded, since a bare + in a query is commonly read as a
    // space.
    control("message?number=" + QUrl::toPercentEncoding(number) + "&text=" + QUrl::toPercentEncoding(text)
            + (markup ? "&html=1" : ""));
}

void SampleSite::clear()
{
    control("clear");
}

QList<QByteArray> SampleSite::requestedPaths()
{
    const QByteArray log = control("log");
    // Splitting an empty log would give one empty entry, and so count a request that never came.
    return log.isEmpty() ? QList<QByteArray>() : log.split('\n');
}

// Entry i belongs to entry i of requestedPaths() only if no request came in between the two calls.
QList<double> SampleSite::arrivals()
{
    QList<double> out;
    const QByteArray log = control("arrivals");
    if (!log.isEmpty())
        for (const QByteArray &line : log.split('\n'))
            out << line.toDouble();
    return out;
}

int SampleSite::requestsWhenRefused(const QByteArray &path)
{
    bool ok = false;
    const int n = control("refused?path=" + QUrl::toPercentEncoding(QString::fromUtf8(path))).toInt(&ok);
    // toInt() gives 0 for a reply that is no number, so ok is what tells "not sent yet" from a
    // true count of 0.
    return ok ? n : -1;
}

int unusedPort()
{
    // The port the system hands out for a moment, then free again.
#ifdef _WIN32
    WSADATA wsa;
    // Winsock must be started before socket() can work; WSACleanup() below pairs with this call.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
    int len = sizeof(sockaddr_in);
#else
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    socklen_t len = sizeof(sockaddr_in);
#endif
    // Zeroing leaves sin_port at 0, which makes bind() pick a free port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int port = -1;
    // getsockname() reads back the port chosen, in network byte order. If either call fails, the
    // result stays -1.
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
#ifdef _WIN32
    closesocket(fd);
    WSACleanup();
#else
    close(fd);
#endif
    return port;
}
