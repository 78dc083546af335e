#pragma once

#include "coreclock.h"
#include "numberlist.h"
#include "numbersite.h"
#include "pickersession.h"
#include "savednumbers.h"
#include "siteclock.h"
#include "sitejob.h"
#include "takeflow.h"
#include "takehistory.h"

#include <QTemporaryDir>

#include <functional>

// A picker's session on its own, with what it needs made for it: the clocks
// at now, a site it never reads unless started, and a take flow on a
// saved-numbers file of its own. Its rows are given with setNumbers(), their
// pages with numberRead().
struct PickerParts
{
    explicit PickerParts(std::function<QDateTime()> now)
        : saved(folder.filePath(QStringLiteral("saved-numbers.json")))
        , take(saved, time)
        , site(SiteConfig::builtIn())
        , session(numbers, site, jobs, clock, time, history, take)
    {
        time.setForTests(std::move(now), [] { return qint64(0); });
        take.setChooser(
            [this](const QString &service, const QSet<QString> &tried) { return session.best(service, tried); });
    }

    QTemporaryDir folder;
    CoreClock time;
    SiteClock clock{time};
    TakeHistory history;
    SavedNumbers saved;
    TakeFlow take;
    NumberSite site;
    SiteJobs jobs;
    NumberList numbers;
    PickerSession session;
};
