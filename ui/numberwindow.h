#pragma once

#include "entries.h"
#include "siteconfig.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class UrlQueue;
class thread_html;

class NumberWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonPages = 20;
    static constexpr int kMenuPages = 3;

    explicit NumberWindow(UrlQueue &qurl, const SiteConfig &config = SiteConfig::builtIn(), QWidget *parent = nullptr);
    ~NumberWindow() override;

    // The row of the table's current selection, or -1.
    int selectedRow() const;

public slots:
    void startThread();
    void addItem(const NumberEntry &entry);
    void ButIsTrue(bool flag);
    void generateMenu(const QPoint &pos);
    void get_mobile();
    void phone_read();
    void about();
    void wxbox_click();

private slots:
    void fetchFailed(const QString &url, const QString &reason);
    void showProgress(int pages);

private:
    void clearTable();
    void readRowOf(QPushButton *button);
    void restoreFetchButton();
    bool workerRunning() const;
    void stopWorker();

    UrlQueue &qurl;
    const SiteConfig config;

    QVBoxLayout *vbox = nullptr;
    QHBoxLayout *hbox = nullptr;
    QTableWidget *tableWidget = nullptr;
    QPushButton *butadd = nullptr;
    QPushButton *butup = nullptr;
    QLabel *lable = nullptr;
    thread_html *my_thread = nullptr;
};
