#include "messagereader.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

MessageReader::MessageReader(QWidget *parent)
    : QDialog(parent)
{
    resize(500, 430);
    setWindowTitle(QStringLiteral("阅读短信"));
    auto *layout = new QVBoxLayout(this);
    tableget = new QTableWidget(kRows, 3, this);
    tableget->setHorizontalHeaderLabels(
        {QStringLiteral("接收号码"), QStringLiteral("短信内容"), QStringLiteral("接收时间")});
    tableget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(tableget);
}

void MessageReader::fill(const QString &number, const QList<MessageEntry> &messages)
{
    const int rows = std::min(int(messages.size()), kRows);
    for (int i = 0; i < rows; ++i) {
        tableget->setItem(i, 0, new QTableWidgetItem(number));
        tableget->setItem(i, 1, new QTableWidgetItem(messages[i].内容));
        tableget->setItem(i, 2, new QTableWidgetItem(messages[i].时间));
    }
}
