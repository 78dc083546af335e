#pragma once

#include <QObject>

class TakeFlow;

// The program's one writer of the clipboard: what the user copies, and what
// the take flow hands over, the number taken and the code that came.
class Clipboard : public QObject
{
    Q_OBJECT
public:
    // Follows take, which outlives it.
    explicit Clipboard(TakeFlow &take, QObject *parent = nullptr);

    static void put(const QString &text);
};
