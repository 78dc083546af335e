#include "fetchcontrol.h"

#include "dialogqueue.h"
#include "numberfetcher.h"
#include "trace.h"

#include <QPushButton>

// The button must carry its resting caption by now: restore() puts back the text read here.
FetchControl::FetchControl(QWidget *window, QPushButton *button, NumberFetcher &fetcher, DialogQueue &dialogs,
                           int pages)
    : QObject(window)
    , m_window(window)
    , m_button(button)
    , m_fetcher(fetcher)
    , m_dialogs(dialogs)
    , m_pages(pages)
    , m_caption(button->text())
{
    connect(&m_fetcher, &NumberFetcher::progress, this, &FetchControl::showProgress);
    connect(&m_fetcher, &NumberFetcher::fetchEnded, this, [this](const SiteOutcome &outcome) {
        if (!outcome.ok())
            fail(outcome);
    });
}

thread_html *FetchControl::collect()
{
    m_button->setEnabled(false);
    // Rows go in at the window's pace; what the worker says waits for them.
    thread_html *first = m_fetcher.collect(m_pages);
    showProgress(0);
    return first;
}

void FetchControl::finish()
{
    restore();
    m_dialogs.notice(m_window, QStringLiteral("所有数据采集完毕!"));
}

void FetchControl::fail(const SiteOutcome &outcome)
{
    trace(kTraceListingFailed, {QString::fromUtf8(outcome.url), outcome.reason});
    // Whether a collection runs is asked when the box closes, not when the failure came, as one
    // may start or end in between.
    m_dialogs.failure(m_window, QStringLiteral("获取手机号码失败!"), outcome, [this] {
        // A running collection keeps its greyed-out button and its caption.
        if (!m_fetcher.isCollecting())
            restore();
    });
}

void FetchControl::showProgress(int pages)
{
    // Every site's pages.
    const int all = m_fetcher.collectingPages() > 0 ? m_fetcher.collectingPages() : m_pages;
    m_button->setText(QStringLiteral("采集中 %1/%2").arg(pages).arg(all));
}

void FetchControl::restore()
{
    m_button->setText(m_caption);
    m_button->setEnabled(true);
}
