#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Frameless picture card; its "关闭" button is the only way to close it.
class SponsorDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSide = 430;
    static constexpr char kButtonStyle[]
        = "QPushButton{color:black}QPushButton:hover{color:red}QPushButton{background-color:rgb(78,255,255)}"
          "QPushButton{border:2px}QPushButton{border-radius:10px}";

    SponsorDialog();
    // The red "赞助" link that opens it, for parent; reached with Tab and
    // followed with Enter too.
    static QLabel *link(QWidget *parent);
    // "关于软件", over parent. Its text stays as users have always seen it,
    // although it no longer fits (it speaks of 30 numbers and of no threads).
    static void about(QWidget *parent);
    QLabel *picture() const { return m_picture; }
    QPushButton *closeButton() const { return m_close; }

private:
    QLabel *m_picture = nullptr;
    QPushButton *m_close = nullptr;
};
