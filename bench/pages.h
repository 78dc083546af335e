#pragma once

#include <QByteArray>

// Pages built from the sample site's own templates, for the extraction benchmarks.
QByteArray listingPage(int cards);
QByteArray messagePage(int messages);
