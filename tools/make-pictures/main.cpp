// Draws the program's icon (the one the window shows, and the set of sizes
// the Windows executable carries) and sponsor card. Run by tools/make-pictures.sh;
// the output is committed: the window's pictures under ui/resources/, the
// executable's icon set under resources/.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cstdio>

static bool save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    QImageWriter writer(path, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// Drawn on a 64-unit grid, scaled to the size asked for.
static QImage drawIcon(int size = 64)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QLinearGradient back(0, 0, 64, 64);
    back.setColorAt(0, QColor(0x26, 0xa6, 0x9a));
    back.setColorAt(1, QColor(0x00, 0x69, 0x7c));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);

    // Phone body with screen and home button.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(12, 9, 26, 46), 5, 5);
    p.setBrush(QColor(0x00, 0x69, 0x7c));
    p.drawRoundedRect(QRectF(15, 14, 20, 32), 2, 2);
    p.setBrush(QColor(0x9e, 0xd9, 0xd3));
    p.drawEllipse(QPointF(25, 50.5), 2.2, 2.2);

    // Message bubble overlapping the phone's edge.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(28, 20, 30, 21), 7, 7);
    QPolygonF tail;
    tail << QPointF(34, 39) << QPointF(31, 47) << QPointF(42, 40);
    bubble.addPolygon(tail);
    bubble = bubble.simplified();
    p.setBrush(QColor(0xff, 0xb3, 0x00));
    p.setPen(QPen(Qt::white, 2));
    p.drawPath(bubble);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(36 + i * 7, 30.5), 2.3, 2.3);
    return image;
}

static void drawCodeSquare(QPainter &p, const QRect &area)
{
    const int cells = 25;
    const double cell = double(area.width()) / cells;
    QRandomGenerator random(0x5a5a);
    p.fillRect(area, Qt::white);
    auto finder = [&](int cx, int cy) {
        p.fillRect(QRectF(area.x() + cx * cell, area.y() + cy * cell, 7 * cell, 7 * cell), QColor(0x22, 0x22, 0x22));
        p.fillRect(QRectF(area.x() + (cx + 1) * cell, area.y() + (cy + 1) * cell, 5 * cell, 5 * cell), Qt::white);
        p.fillRect(QRectF(area.x() + (cx + 2) * cell, area.y() + (cy + 2) * cell, 3 * cell, 3 * cell),
                   QColor(0x22, 0x22, 0x22));
    };
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const bool inFinder = (x < 8 && y < 8) || (x >= cells - 8 && y < 8) || (x < 8 && y >= cells - 8);
            if (!inFinder && random.bounded(100) < 48)
                p.fillRect(QRectF(area.x() + x * cell, area.y() + y * cell, cell + 0.5, cell + 0.5),
                           QColor(0x22, 0x22, 0x22));
        }
    }
    finder(0, 0);
    finder(cells - 7, 0);
    finder(0, cells - 7);
}

static QImage drawSponsorCard()
{
    QImage image(436, 466, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient back(0, 0, 0, 466);
    back.setColorAt(0, QColor(0x2e, 0xb8, 0x8a));
    back.setColorAt(1, QColor(0x14, 0x8f, 0x6c));
    p.fillRect(image.rect(), back);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(QRectF(28, 88, 380, 350), 18, 18);

    QFont title(QStringLiteral("WenQuanYi Zen Hei"));
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 18, 436, 60), Qt::AlignCenter, QStringLiteral("赞助"));

    drawCodeSquare(p, QRect(93, 113, 250, 250));

    QFont note(QStringLiteral("WenQuanYi Zen Hei"));
    note.setPixelSize(20);
    p.setFont(note);
    p.setPen(QColor(0x44, 0x44, 0x44));
    p.drawText(QRect(28, 375, 380, 50), Qt::AlignCenter, QStringLiteral("扫一扫，感谢您的支持"));
    return image;
}

// A Windows icon file with the icon drawn at every size Explorer, the Start
// menu and the taskbar ask for, up to 256 pixels for 200 % screens; each
// image is stored as PNG, which Windows reads in icon files.
static bool saveIconSet(const QString &path, const QList<int> &sizes)
{
    QByteArray header, images;
    const int dataStart = 6 + 16 * sizes.size();
    auto put16 = [&](int v) { header.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto put32 = [&](int v) { put16(v & 0xffff), put16((v >> 16) & 0xffff); };
    put16(0);
    put16(1); // icon
    put16(sizes.size());
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!drawIcon(size).save(&buffer, "png"))
            return false;
        header.append(char(size >= 256 ? 0 : size)).append(char(size >= 256 ? 0 : size));
        header.append('\0').append('\0'); // no palette, reserved
        put16(1);                         // planes
        put16(32);                        // bits per pixel
        put32(png.size());
        put32(dataStart + images.size());
        images += png;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header + images) != header.size() + images.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The window's pictures go to the first folder, the executable's icon set
    // to the second.
    const QString pictures = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : pictures;
    QDir().mkpath(pictures);
    QDir().mkpath(program);
    const bool ok = save(drawIcon(), pictures + QStringLiteral("/ic.ico"), "ico")
        && saveIconSet(program + QStringLiteral("/temp-numbers.ico"), {16, 20, 24, 32, 40, 48, 64, 96, 128, 256})
        && save(drawSponsorCard(), pictures + QStringLiteral("/wx.jpg"), "jpeg", 90);
    return ok ? 0 : 1;
}
