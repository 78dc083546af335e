#include "sitejob.h"

#include "clientpool.h"
#include "handoff.h"
#include "pageclient.h"
#include "readgate.h"
#include "siterequests.h"

#include <QThread>

#include <atomic>
#include <mutex>

namespace {
std::atomic<quint64> g_lastJobId{0};
}

// What the job's thread uses; the job's destructor waits for the thread
// before it goes.
struct SiteJob::Run : JobContext
{
    Run(const SiteConfig &config, ClientPool *pool)
        : m_config(config)
        , m_pool(pool)
        , m_handOff(std::make_unique<HandOff>(nullptr))
    {
    }

    bool cancelled() const override { return m_cancel.load(); }

    PageClient &client() override
    {
        if (!m_borrowed) {
            std::unique_ptr<PageClient> taken = m_pool ? m_pool->lend() : std::make_unique<PageClient>(m_config);
            taken->watchCancelFlag(&m_cancel);
            if (m_sent)
                taken->onSent([this] {
                    // The first request is the one the gate let go.
                    if (!m_sentNoted.exchange(true))
                        handOver([this, at = ReadGate::now()] { m_sent(at); });
                });
            std::lock_guard<std::mutex> lock(m_clientMutex);
            m_borrowed = std::move(taken);
        }
        return *m_borrowed;
    }

    void giveBack()
    {
        std::unique_ptr<PageClient> client;
        {
            std::lock_guard<std::mutex> lock(m_clientMutex);
            client = std::move(m_borrowed);
        }
        if (!client)
            return;
        client->watchCancelFlag(nullptr);
        client->onSent({});
        if (m_pool && !m_cancel)
            m_pool->takeBack(std::move(client));
    }

    void handOver(std::function<void()> call) override
    {
        m_handOff->post([this, call = std::move(call)] {
            if (!m_cancel)
                call();
        });
    }

    void requestCancel()
    {
        m_cancel = true;
        // The flag alone would wait for libcurl's next wake-up.
        std::lock_guard<std::mutex> lock(m_clientMutex);
        if (m_borrowed)
            m_borrowed->wake();
    }

    const SiteConfig m_config;
    ClientPool *const m_pool;
    const std::unique_ptr<HandOff> m_handOff; // on the owner's thread
    std::atomic<bool> m_cancel{false};
    std::mutex m_clientMutex; // guards m_borrowed against a cancel from the owner
    std::unique_ptr<PageClient> m_borrowed;
    // On the owner's thread, with when the first request went out; empty
    // when nobody asks.
    std::function<void(qint64)> m_sent;
    std::atomic<bool> m_sentNoted{false};
};

SiteJob::SiteJob(const SiteConfig &config, ClientPool *pool, Work work, ReadGate *gate, bool urgent)
    : m_run(std::make_unique<Run>(config, pool))
    , m_gate(gate)
    , m_urgent(urgent)
    , m_id(++g_lastJobId)
{
    if (m_gate)
        m_run->m_sent = [this](qint64 at) { m_gate->sent(this, at); };
    // The ending is handed over like everything else; the call runs on the
    // owner's thread, where the job is alive (it is dropped once the job goes).
    m_thread.reset(QThread::create([run = m_run.get(), work = std::move(work), this] {
        // Cancelled while it waited at the gate: it ends without a request.
        const SiteOutcome outcome
            = run->cancelled() ? SiteOutcome{SiteError::Cancelled, QStringLiteral("interrupted"), {}} : work(*run);
        // The connection goes back before the end is reported.
        run->giveBack();
        run->handOver([this, outcome] {
            aboutToEnd(outcome);
            emit ended(outcome);
        });
    }));
}

SiteJob::~SiteJob()
{
    m_run->requestCancel();
    if (m_gate)
        m_gate->drop(this);
    m_thread->wait();
}

void SiteJob::start()
{
    if (m_gate)
        m_gate->enqueue(this, m_urgent, [this] { m_thread->start(); });
    else
        m_thread->start();
}

void SiteJob::cancel()
{
    m_run->requestCancel();
    // One that waits at the gate still ends through its thread, at once, so
    // that its owner lets it go as any other.
    if (isWaiting()) {
        m_gate->drop(this);
        m_thread->start();
    }
}

bool SiteJob::isWaiting() const
{
    return m_gate && m_gate->isWaiting(this);
}

bool SiteJob::waitForThread(int ms)
{
    return m_thread->wait(ms);
}

DirectFetch::DirectFetch(const SiteConfig &config, ClientPool *pool, int pages)
    : SiteJob(config, pool, [this, config, pages = listingPages(*config.profile, pages)](JobContext &job) {
        for (int page = 0; page < pages && !job.cancelled(); ++page) {
            const Extracted<NumberEntry> result = get_listing(job.client(), listingPageUrl(config, page), page == 0);
            if (!result.ok())
                return result.outcome;
            job.handOver([this, entries = result.entries, done = page + 1] {
                for (const NumberEntry &entry : entries)
                    emit entryRead(entry);
                emit pageDone(done);
            });
        }
        return SiteOutcome{};
    })
{
}

MessageRead::MessageRead(const SiteConfig &config, ClientPool *pool, const QString &number, const QString &asked,
                         const QString &link, ReadGate &gate, bool urgent, const QString &refusal)
    : SiteJob(
        config, pool,
        [this, asked, refusal,
         url = refusal.isEmpty() ? messagePageUrl(config, asked, link) : QByteArray()](JobContext &job) {
            if (!refusal.isEmpty())
                return SiteOutcome{SiteError::Missing, refusal, {}};
            if (url.isEmpty())
                return SiteOutcome{
                    SiteError::Missing,
                    QStringLiteral("不知道 %1 的短信页在哪里：网站的号码列表上还没有读到它的链接").arg(asked),
                    {}};
            const Extracted<MessageEntry> result = get_content(job.client(), url);
            job.handOver([this, entries = result.entries, at = result.answeredAt] {
                m_messages = entries;
                m_answeredAt = at;
            });
            return result.outcome;
        },
        refusal.isEmpty() ? &gate : nullptr, urgent)
    , m_number(number)
{
}

SiteJobs::~SiteJobs()
{
    // All are told first, so their requests end side by side.
    cancelAll();
    m_jobs.clear();
}

void SiteJobs::cancelAll()
{
    for (const auto &job : m_jobs)
        job->cancel();
}

void SiteJobs::adopt(std::unique_ptr<SiteJob> owned)
{
    SiteJob *job = owned.get();
    m_jobs.push_back(std::move(owned));
    // Delivered after every call the thread handed over, its ending included.
    connect(job->m_thread.get(), &QThread::finished, this, [this, job] {
        for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
            if (it->get() == job) {
                // Not from inside a signal of its own.
                it->release()->deleteLater();
                m_jobs.erase(it);
                return;
            }
        }
    });
    job->start();
}
