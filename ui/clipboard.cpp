#include "clipboard.h"

#include "numberkey.h"

#include "takeflow.h"

#include <QClipboard>
#include <QGuiApplication>

Clipboard::Clipboard(TakeFlow &take, QObject *parent)
    : QObject(parent)
{
    connect(&take, &TakeFlow::taken, this, [](const QString &number) { put(numberOf(number)); });
    connect(&take, &TakeFlow::codeCame, this, [](const QString &, const QString &, const QString &code) { put(code); });
}

void Clipboard::put(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}
