#pragma once

#include "outcome.h"

#include <QObject>

class DialogQueue;
class NumberFetcher;
class QPushButton;
class QWidget;
class thread_html;

// The main window's fetch button and what it starts: the collection, its
// caption counting the pages, and the end of it or of the menu's direct
// fetch, told in the window's dialog queue.
class FetchControl : public QObject
{
    Q_OBJECT
public:
    // All of them outlive this, which window owns.
    FetchControl(QWidget *window, QPushButton *button, NumberFetcher &fetcher, DialogQueue &dialogs, int pages);

    // The button greyed, counting pages; the collection's worker.
    thread_html *collect();
    // The collection went to its end: the button back, and a box says so.
    void finish();
    // The collection or a direct fetch failed: a box, then the button back
    // unless a collection runs.
    void fail(const SiteOutcome &outcome);

private:
    void showProgress(int pages);
    void restore();

    QWidget *m_window;
    QPushButton *m_button;
    NumberFetcher &m_fetcher;
    DialogQueue &m_dialogs;
    const int m_pages;
    const QString m_caption;
};
