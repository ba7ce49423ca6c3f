#pragma once

#include "search/searchstatement.h"

#include <QDate>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <utility>

namespace Ui {
class TF_Suchen2;
}
class QAction;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHideEvent;
class QLineEdit;
class QPlainTextEdit;
class QShowEvent;
class QStatusBar;

// The search dialog "Bildsuche": criteria on roll-out panels (a panel takes part while its
// title check box is set), one select over the pictures built from them into the search-result
// dataset, and the conditions of the last search kept for editing as free SQL. Modeless; it lives
// for the whole run.
class TF_Suchen2 : public QMainWindow
{
    Q_OBJECT

public:
    explicit TF_Suchen2(QWidget *parent = nullptr);
    ~TF_Suchen2() override;

    // Quick date buttons: 0 "heute", 1 "gestern", 2 "letzte Wo.", 3 "letzten Mon.",
    // 4 "letztes Jahr"; the from and to day for a given today.
    static std::pair<QDate, QDate> QuickDateRange(int Button, const QDate &Today);

    // The values of the panels as they stand.
    SearchDialogInput Input() const;

    void A_SuchenExecute();
    void A_EmptyExecute();
    void A_CloseExecute();
    void A_HelpExecute();
    // "letzte Suche": the conditions of the last search into the SQL memo.
    void Button2Click();
    // The height the bars, the panels and the hint strip ask for, but no more than the screen's
    // free area: beyond that the panels scroll, and a window reaching past the screen's bottom
    // moves up.
    void AdjustHeight();
    // Expands or collapses a criteria panel (and sets the window height).
    void SetPanelExpanded(QGroupBox *Panel, bool Expanded);
    static bool PanelExpanded(const QGroupBox *Panel);

    void FormShow();
    void FormHide();
    void FormActivate();

    const QStringList &LastWhereClause() const { return m_lastWhereClause; }

    // Controls by their form names.
    QGroupBox *P_Stichworte, *P_Bildname, *P_Bildserie, *P_Datum, *P_XML, *P_SQL, *P_Sortierung,
        *P_Benutzer, *P_Importdate, *P_Changedate;
    QLineEdit *E_Stichworte, *E_Bildname, *E_Bildserie, *E_Benutzer;
    QComboBox *CB_Stichworte, *CB_BildName, *CB_Bildserie, *CB_Benutzer;
    QComboBox *CB_Sort1, *CB_Sort2, *CB_Sort3, *CB_Sort4;
    QDateEdit *DTP_von, *DTP_bis, *DTP_Ivon, *DTP_Ibis, *DTP_Cvon, *DTP_Cbis;
    QPlainTextEdit *M_SQL;
    QStatusBar *SB_Suche;
    QAction *A_Close, *A_Suchen, *A_Empty, *A_Help;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QList<QGroupBox *> criteriaPanels() const;
    void restorePanelStates();
    void savePanelStates();
    // The free SQL panel exists only for users with the setup right.
    void applySqlRight();

    std::unique_ptr<Ui::TF_Suchen2> ui;
    QStringList m_lastWhereClause;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_Suchen2 *F_Suchen2;
