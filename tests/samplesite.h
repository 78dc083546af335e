#pragma once

#include "pageclient.h"
#include "procstatus.h"
#include "siteconfig.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// The bundled sample site on a free loopback port, for the length of a test.
class SampleSite
{
public:
    explicit SampleSite(const QStringList &extraArgs = {});
    ~SampleSite();

    bool isRunning() const { return m_port > 0; }
    QByteArray baseUrl() const;
    // A configuration that trusts the sample CA, with short limits so failures come fast.
    SiteConfig config() const;

    // Faults: kind is reset, reset-body, hang, stall-body, empty, status, latency, ...
    // "gate" holds the path's answers until openGate(), or until arg requests wait.
    void setFault(const QByteArray &path, const QByteArray &kind, const QByteArray &arg = {});
    void openGate(const QByteArray &path);
    void clear();
    // Paths requested since the last clear(), in order.
    QList<QByteArray> requestedPaths();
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
// A loopback port that nothing listens on.
int unusedPort();
