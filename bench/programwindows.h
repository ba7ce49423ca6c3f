#pragma once

// The program's windows on a benchmark catalogue, as a session of SYSDBA (every right) has
// them: the data module and every window made in the program's order, the picture data source
// bound to the main window. The embedded engine holds the file for one process at a time, so
// the catalogue is detached again while isql-fb runs on it.

#include "picturecatalogue.h"

#include "app/formcreation.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace programwindows {

class Session
{
public:
    explicit Session(const QString &file)
        : m_file(file)
    {
        m_forms = std::make_unique<ApplicationForms>();
        F_Main->LogMemo1.setActive(false);
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_ID = -1;
        F_Main->User_Allow_ViewAll = true;
    }
    ~Session() { detach(); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void attach()
    {
        picturecatalogue::ConnectDataModule(*DM, m_file);
        F_Main->BindPictureDataSource();
    }
    // Back to standby, the prefetch stopped, the session's datasets and the connection closed.
    void detach()
    {
        if (!DM || !DM->DB_Bild.connected())
            return;
        F_Main->A_ModeStandByExecute();
        F_Main->StopCaching();
        DM->IBDS_Dirs.close();
        DM->IBDS_Stichwortindex.close();
        if (DM->T_Bild.inTransaction())
            DM->T_Bild.commit();
        DM->DB_Bild.close();
    }

    // What isql-fb's own statistics report for running the statements one after the other in
    // one process (rowLimit rows of each, all when 0) and writing their rows, summed: elapsed
    // milliseconds and CPU seconds; its start and attach are not part of them. The session is
    // detached meanwhile, so the engine starts cold for isql-fb as it does for a round after
    // reattach().
    benchreport::Timing isqlTiming(const QStringList &statements, int rowLimit = 0)
    {
        detach();
        const benchreport::Timing t
            = picturecatalogue::IsqlStatementsTiming(m_file, statements, rowLimit);
        attach();
        return t;
    }
    double isqlStatements(const QStringList &statements, int rowLimit = 0)
    {
        return isqlTiming(statements, rowLimit).ms;
    }

    // Detached and attached again: the embedded engine shuts the catalogue down with its last
    // attachment, so the next statement finds no page in its cache, as a fresh isql-fb does.
    void reattach()
    {
        detach();
        attach();
    }

private:
    QString m_file;
    std::unique_ptr<ApplicationForms> m_forms;
};

// One untimed run of each side, then five rounds in alternating order; prints the medians of
// both sides and their ratio and returns whether it stays within target.
inline bool CompareMedian(const char *what, double target, const std::function<double()> &ours,
    const std::function<double()> &floor)
{
    const benchreport::Medians m = benchreport::CompareMedians(5, ours, floor);
    return picturecatalogue::Report(what, m.ours, m.floor, target, "ms");
}

} // namespace programwindows
