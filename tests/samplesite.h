#pragma once

#include "pageclient.h"
#include "procstatus.h"
#include "siteconfig.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// What the sample site can do wrong on a path (see serve() in server.py).
enum class Fault {
    None,         // serve the page
    Reset,        // reset the connection before any answer, after arg milliseconds if given
    ResetBody,    // reset it halfway through the body
    Hang,         // never answer
    StallBody,    // stop halfway through the body
    Empty,        // 200 with no body
    Status,       // an error page with the status arg
    Latency,      // answer after arg milliseconds
    Gate,         // hold the answer until openGate(), or until arg requests wait
    Redirect,     // 302 to arg
    Moved,        // 301 to arg
    Hops,         // arg redirects in a row, then the page
    Huge,         // arg bytes, length declared
    HugeNoLength, // arg bytes, no length
    GzipBomb,     // gzip that expands to arg bytes
    Body,         // arg (hex) as the body
};
Q_DECLARE_METATYPE(Fault)

// The bundled sample site on a free loopback port, for the length of a test.
class SampleSite
{
public:
    explicit SampleSite(const QStringList &extraArgs = {});
    // The site over HTTP/2 (and HTTP/1.1 for clients that do not offer h2).
    static QStringList http2() { return {QStringLiteral("--http2")}; }
    ~SampleSite();

    bool isRunning() const { return m_port > 0; }
    QByteArray baseUrl() const;
    // A configuration that trusts the sample CA, with short limits so failures come fast.
    SiteConfig config() const;

    void setFault(const QByteArray &path, Fault kind, const QByteArray &arg = {});
    void openGate(const QByteArray &path);
    // A message arrives for the number now: its page lists it first. markup:
    // text is HTML for the message cell, not plain text.
    void addMessage(const QString &number, const QString &text, bool markup = false);
    void clear();
    // Paths requested since the last clear(), in order.
    QList<QByteArray> requestedPaths();
    // When each of those came in, in seconds on the site's own clock.
    QList<double> arrivals();
    // How many of those had come in when the error status set for path (Status)
    // had been sent; -1 before that.
    int requestsWhenRefused(const QByteArray &path);
    // A control request; one the site refuses ends the test program there.
    QByteArray control(const QByteArray &command);

private:
    PageResult spawnerControl(const QByteArray &command) const;

    QProcess m_process;
    QByteArray m_spawner; // a running site that starts this one, see the constructor
    int m_port = 0;
};

// How long a test waits for something the site has to answer: far beyond what
// a healthy exchange takes, even under sanitizers on a loaded machine.
constexpr int kSiteWaitMs = 60000;

QByteArray sampleCaPem();
QByteArray readFixture(const QString &name);
// A profile shipped as an example (site/profiles/examples/).
QByteArray readProfileExample(const QString &name);
// A file of the sample site's own (tools/sample-site/).
QByteArray readSampleSiteFile(const QString &name);
// A loopback port that nothing listens on.
int unusedPort();
