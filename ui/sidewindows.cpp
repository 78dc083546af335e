#include "sidewindows.h"

#include "numberpicker.h"
#include "programcore.h"
#include "recordwindow.h"
#include "savednumbersdialog.h"
#include "sitesdialog.h"

#include <QLayout>
#include <QTimer>

SideWindows::SideWindows(ProgramCore &core, ProgramActions &actions, QObject *parent)
    : QObject(parent)
    , m_core(core)
    , m_actions(actions)
{
}

SideWindows::~SideWindows()
{
    delete m_picker;
    delete m_saved;
    delete m_sites;
}

SavedNumbersDialog *SideWindows::saved() const
{
    return m_saved;
}

NumberPicker *SideWindows::picker() const
{
    return m_picker;
}

void SideWindows::showSaved()
{
    if (!m_saved) {
        m_saved = new SavedNumbersDialog(m_core.saved(), &m_core.watch(), &m_core.record(), &m_actions);
        m_saved->setTakes(&m_core.takes());
        m_saved->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_saved, &SavedNumbersDialog::readRequested, this, &SideWindows::readRequested);
        connect(m_saved, &SavedNumbersDialog::waitRequested, &m_core.take(), &TakeFlow::waitAgain);
        m_saved->setReadEnabled(m_readEnabled);
        m_saved->showOptions(m_options);
    }
    m_saved->reload();
    m_saved->show();
    m_saved->raise();
    m_saved->activateWindow();
}

void SideWindows::showSites()
{
    if (!m_sites) {
        m_sites = new SitesDialog(m_core);
        m_sites->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_sites->show();
    m_sites->raise();
    m_sites->activateWindow();
}

NumberPicker *SideWindows::ensurePicker()
{
    if (!m_picker) {
        m_picker = new NumberPicker(m_core);
        connect(m_picker, &NumberPicker::readRequested, this, &SideWindows::readRequested);
        m_picker->setReadEnabled(m_readEnabled);
    }
    return m_picker;
}

void SideWindows::showPicker()
{
    ensurePicker()->open();
}

void SideWindows::preparePicker()
{
    if (m_picker)
        return;
    NumberPicker *picker = ensurePicker();
    // Polishing comes before the layout, since style and fonts change the sizes it works out;
    // winId() then makes the native window without showing it.
    picker->ensurePolished();
    picker->layout()->activate();
    picker->winId();
    // The record's window, in a turn of its own.
    QTimer::singleShot(0, this, [this] { RecordWindow::warmUp(m_core.record()); });
}

void SideWindows::setReadEnabled(bool enabled)
{
    m_readEnabled = enabled;
    if (m_saved)
        m_saved->setReadEnabled(enabled);
    if (m_picker)
        m_picker->setReadEnabled(enabled);
}

void SideWindows::close()
{
    if (m_sites)
        m_sites->close();
    if (m_saved)
        m_saved->close();
    if (m_picker)
        m_picker->close();
}
