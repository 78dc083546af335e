/*
 * Checks the built-in pictures and the dialogs that show them, from the raw bytes of the resources
 * to button texts and geometry. A modal box holds up the code that opens it, so whatever inspects
 * or closes it, a ModalCatcher or a timer, must be in place before the box opens. The caption test
 * changes Qt texts for the whole program and loads them again at its end.
 */
#include "modalcatcher.h"
#include "numberwindow.h"
#include "qttexts.h"
#include "sitetest.h"
#include "sponsordialog.h"
#include "windowfixture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray resource(const QString &path)
{
    // A resource that cannot be opened gives an empty array, which then fails the callers' checks
    // on size or marker.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct JpegFrame
{
    int marker = 0; // 0xC0 baseline, 0xC2 progressive, ...
    int width = 0;
    int height = 0;
    int components = 0;
};

// Walks the JPEG segments up to the first start-of-frame.
JpegFrame firstFrame(const QByteArray &data)
{
    const auto *d = reinterpret_cast<const uchar *>(data.constData());
    // A JPEG starts with FF D8. The size is tested first so that both bytes can be read.
    if (data.size() < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return {};
    int i = 2;
    // A segment is FF, a marker byte and a two-byte length. The walk ends when fewer than four
    // bytes are left or the next one is not FF.
    while (i + 4 <= data.size() && d[i] == 0xFF) {
        const int marker = d[i + 1];
        const int length = qFromBigEndian<quint16>(d + i + 2);
        // C4, C8 and CC lie within the start-of-frame range but do not start a frame.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // After the length come one byte of precision, then height, width and the component count,
        // at offsets 5, 7 and 9. Hence the ten bytes.
        if (sof && i + 10 <= data.size())
            return {marker, qFromBigEndian<quint16>(d + i + 7), qFromBigEndian<quint16>(d + i + 5), d[i + 9]};
        // The length counts its own two bytes but not the marker's: a length of 16 moves i on by
        // 18. Even a length of 0 moves it by 2, so the loop ends.
        i += 2 + length;
    }
    return {};
}

} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void iconResource();
    void pictureResource();
    void aboutBox();
    void sponsorDialog();
    void sponsorLinkOpensIt();
    void qtTextsWithoutTheFile();
};

void DialogsTest::iconResource()
{
    const QByteArray ico = resource(QStringLiteral(":/ic.ico"));
    // 22 bytes are the 6-byte header and one 16-byte directory entry, so the reads below stay in
    // range.
    QVERIFY(ico.size() > 22);
    const auto *d = reinterpret_cast<const uchar *>(ico.constData());
    QCOMPARE(qFromLittleEndian<quint16>(d + 0), quint16(0)); // reserved
    QCOMPARE(qFromLittleEndian<quint16>(d + 2), quint16(1)); // icon, not cursor
    QCOMPARE(qFromLittleEndian<quint16>(d + 4), quint16(1)); // one image
    QCOMPARE(int(d[6]), 64);
    QCOMPARE(int(d[7]), 64);
    QCOMPARE(qFromLittleEndian<quint16>(d + 12), quint16(32)); // bits per pixel
    const QImage image(QStringLiteral(":/ic.ico"));
    QCOMPARE(image.size(), QSize(64, 64));
    QVERIFY(image.hasAlphaChannel());
}

void DialogsTest::pictureResource()
{
    const JpegFrame frame = firstFrame(resource(QStringLiteral(":/wx.jpg")));
    QCOMPARE(frame.marker, 0xC0); // baseline
    QCOMPARE(frame.width, 436);
    QCOMPARE(frame.height, 466);
    QCOMPARE(frame.components, 3);
    QCOMPARE(QImage(QStringLiteral(":/wx.jpg")).size(), QSize(436, 466));
}

void DialogsTest::aboutBox()
{
    WindowFixture w;
    QWidget *boxParent = nullptr;
    // The parent is noted while the box is open; click() returns only after it has closed.
    ModalCatcher catcher([&](QWidget *m) { boxParent = m->parentWidget(); });
    w.butup->click();
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen[0].title, QStringLiteral("关于软件"));
    QCOMPARE(catcher.seen[0].text,
             QStringLiteral(
                 "本软件临时手机号码采集于网络！，一次可以采集30个号码，软件没有采用多线程，采集的时候不要拖动窗口,"
                 "具体用途大家都明白! 如果觉得软件不错，请赞助作者，谢谢！Talmerig by：vesko"));
    QCOMPARE(boxParent, &w.window);
}

void DialogsTest::sponsorDialog()
{
    SponsorDialog dialog;
    // The window type shares the flags value with the hints, so its bits are masked out before
    // comparing.
    QCOMPARE(dialog.windowFlags() & ~Qt::WindowType_Mask, Qt::CustomizeWindowHint);
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)));
    QCOMPARE(dialog.size(), QSize(430, 430));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("赞助作者"));
    QVERIFY(!dialog.parentWidget());
    QVERIFY(!dialog.layout());

    QLabel *label = dialog.picture();
    QCOMPARE(label->pos(), QPoint(0, 0));
    QCOMPARE(label->size(), QSize(430, 430));
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(430, 430));
    // Squeezed, not cropped: the picture's corners stay at the label's corners.
    const QImage original(QStringLiteral(":/wx.jpg"));
    // Image equality depends on the pixel format too, so the expected picture is converted to the
    // format of the one shown.
    QCOMPARE(shown,
             original.scaled(430, 430, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(shown.format()));

    QPushButton *close = dialog.closeButton();
    QCOMPARE(close->text(), QStringLiteral("关闭"));
    QCOMPARE(close->geometry(), QRect(286, 30, 50, 30));
    QCOMPARE(
        close->styleSheet(),
        QStringLiteral("QPushButton{color:black}QPushButton:hover{color:red}QPushButton{background-color:rgb(78,255,"
                       "255)}QPushButton{border:2px}QPushButton{border-radius:10px}"));

    bool clicked = false;
    // exec() blocks until the dialog closes, so the click is queued beforehand and runs in the
    // dialog's own event loop.
    QTimer::singleShot(100, &dialog, [&] {
        clicked = true;
        QTest::mouseClick(close, Qt::LeftButton);
    });
    bool safetyNet = false;
    // If the button fails to close the dialog, this ends exec() after ten seconds, and the test
    // fails instead of hanging.
    QTimer::singleShot(10000, &dialog, [&] {
        safetyNet = true;
        dialog.reject();
    });
    dialog.exec();
    QVERIFY(clicked);
    QVERIFY(!safetyNet); // the button closed it
    QVERIFY(!dialog.isVisible());
}

void DialogsTest::sponsorLinkOpensIt()
{
    WindowFixture w;
    QStringList opened;
    // Another kind of modal box would add no title, and the comparison below would fail.
    ModalCatcher catcher([&](QWidget *m) {
        if (qobject_cast<SponsorDialog *>(m))
            opened << m->windowTitle();
    });
    emit w.lable->linkActivated(QStringLiteral("#"));
    QCOMPARE(opened, QStringList{"赞助作者"});
}

void DialogsTest::qtTextsWithoutTheFile()
{
    // Qt's own captions, as a box shows them.
    const auto captions = [] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("删除号码失败!"),
                        QMessageBox::Yes | QMessageBox::No);
        box.setDetailedText(QStringLiteral("why"));
        QStringList texts;
        for (const QAbstractButton *button : box.findChildren<QAbstractButton *>())
            texts << button->text();
        texts.sort();
        return texts;
    };
    QCOMPARE(captions(), (QStringList{"否(&N)", "是(&Y)", "显示详情..."}));

    // A program folder without the file: the texts are English, and it goes on.
    QTemporaryDir empty;
    // A failed load also takes out the texts loaded before, as the English captions show.
    QVERIFY(!QtTexts::load({empty.path()}));
    QCOMPARE(captions(), (QStringList{"&No", "&Yes", "Show Details..."}));

    QVERIFY(QtTexts::load());
    QCOMPARE(captions(), (QStringList{"否(&N)", "是(&Y)", "显示详情..."}));
}

SITE_TEST_MAIN(DialogsTest)
#include "tst_dialogs.moc"
