#pragma once

#include "entries.h"
#include "numbersite.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class UrlQueue;
class thread_html;

// Names such as thread_html, qurl, url, signal, bools, ButIsTrue, get_mobile,
// phone_read, get_content, wxbox_click, butadd, butup, lable, tableWidget,
// tableget and the Chinese field names are fixed by outside convention: keep them.
class NumberWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonPages = 20;
    static constexpr int kMenuPages = 3;

    // What the program sets before its QApplication exists.
    static void prepareApplication();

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
    void collectionFailed(const QString &url, const QString &reason);
    void showProgress(int pages);

private:
    void showFetchFailure(const QString &url, const QString &reason);
    void clearTable();
    void readRowOf(QPushButton *button);
    void restoreFetchButton();
    bool workerRunning() const;

    UrlQueue &qurl;
    NumberSite site;

    QVBoxLayout *vbox = nullptr;
    QHBoxLayout *hbox = nullptr;
    QTableWidget *tableWidget = nullptr;
    QPushButton *butadd = nullptr;
    QPushButton *butup = nullptr;
    QLabel *lable = nullptr;
    thread_html *my_thread = nullptr;
};
