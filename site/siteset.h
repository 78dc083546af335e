#pragma once

#include "numbersite.h"

#include <QList>
#include <QSet>

#include <memory>
#include <vector>

// Every site the program reads: the built-in one, first, and those of the
// user's profiles, each with its own connection, gate and politeness. A
// number is read from its own site (numberkey.h); a number of a site not
// read now fails with the reason. A site dropped or disabled has its jobs
// ended at once and its connection closed; it lives on while they last, for
// what they borrowed.
class SiteSet : public MessageSource
{
public:
    struct Other
    {
        QString id;
        SiteConfig config;
    };

    explicit SiteSet(const SiteConfig &builtIn);
    ~SiteSet() override;
    SiteSet(const SiteSet &) = delete;
    SiteSet &operator=(const SiteSet &) = delete;

    NumberSite &builtIn() { return *m_builtIn; }
    const NumberSite &builtIn() const { return *m_builtIn; }
    // The other sites read from now on, in this order; one whose id and
    // profile are unchanged is kept as it is, with its reads. Returns the
    // ids of the sites whose jobs ended: those dropped, and those read with
    // a profile changed.
    QSet<QString> setOthers(const QList<Other> &others);
    void setBuiltInEnabled(bool enabled);
    bool builtInEnabled() const { return m_builtInEnabled; }
    // The sites read now, the built-in one first.
    QList<NumberSite *> enabled() const;
    // A site read now, by its id; null when none is.
    NumberSite *find(const QString &id) const;

    std::unique_ptr<MessageRead> messageRead(const QString &number, ReadPriority priority) override;
    // As NumberSite's, for the number's own site.
    void learnLink(const QString &number, const QString &link);
    void setKeptLinks(const QHash<QString, QString> &links);
    void dropConnections();

private:
    void retire(std::unique_ptr<NumberSite> site);

    std::unique_ptr<NumberSite> m_builtIn;
    bool m_builtInEnabled = true;
    std::vector<std::unique_ptr<NumberSite>> m_others;
    std::vector<std::unique_ptr<NumberSite>> m_retired;
    QHash<QString, QString> m_keptLinks;
};
