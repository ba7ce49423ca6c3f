#include "keywords/tf_stichwortanalyse.h"

#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"

#include <QCoreApplication>
#include <QProgressDialog>

TF_StichwortAnalyse *F_StichwortAnalyse = nullptr;

TF_StichwortAnalyse::TF_StichwortAnalyse(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("F_StichwortAnalyse"));
    setWindowTitle(QStringLiteral("Stichwort Analyse"));
    if (!F_StichwortAnalyse)
        F_StichwortAnalyse = this;
}

TF_StichwortAnalyse::~TF_StichwortAnalyse()
{
    if (F_StichwortAnalyse == this)
        F_StichwortAnalyse = nullptr;
}

void TF_StichwortAnalyse::Analyse(QObject *)
{
    TDM &dm = *DM;
    if (!ProgressDialog1) {
        ProgressDialog1 = std::make_unique<QProgressDialog>(F_Main);
        ProgressDialog1->setWindowTitle(QStringLiteral("Stichwortanalyse Phase 1 von 2"));
        ProgressDialog1->setCancelButton(nullptr);
        ProgressDialog1->setAutoReset(false);
        ProgressDialog1->setAutoClose(true);
        ProgressDialog1->setMinimumDuration(0);
    }

    // The stale-link pass of each picture must look at the picture being parsed.
    dm.IBDS_B2Swi_SelectBild.close();
    dm.IBDS_B2Swi_SelectBild.setDataSource(&dm.DS_ParseBilder);
    say(1, QStringLiteral("[M05 0010] Stichwortanalyse SQL Start"));

    dm.IBDS_ParseBilder.close();
    dm.IBDS_ParseBilder.open();
    ProgressDialog1->setMaximum(dm.DataSetCountRecords(dm.IBDS_ParseBilder));
    ProgressDialog1->setValue(0);
    QCoreApplication::processEvents();
    dm.IBDS_Stichwortindex.disableControls();
    dm.IBDS_ParseBilder.first();
    ProgressDialog1->show();

    int done = 0;
    try {
        while (!dm.IBDS_ParseBilder.eof()) {
            const db::Field keywords
                = dm.IBDS_ParseBilder.fieldByName(QStringLiteral("B_KEYWORDS"));
            if (!keywords.isNull())
                AddStichwortIndex(keywords.asString(),
                    dm.IBDS_ParseBilder.fieldByName(QStringLiteral("B_ID")).asInteger());
            ProgressDialog1->setValue(++done);
            dm.IBDS_ParseBilder.next();
        }
    } catch (...) {
        dm.IBDS_ParseBilder.close();
        dm.IBDS_Stichwortindex.enableControls();
        dm.IBDS_B2Swi_SelectBild.close();
        dm.IBDS_B2Swi_SelectBild.setDataSource(&dm.DS_AlleBilder);
        ProgressDialog1->hide();
        throw;
    }
    dm.IBDS_ParseBilder.close();

    dm.IBQ_simple.close();
    dm.IBQ_simple.setSql(QStringList { QStringLiteral("delete"),
        QStringLiteral("from stichwortindex"), QStringLiteral("where"),
        QStringLiteral("(select count(*) from Bild_2_swi where "
                       "B2s_swiid = swi_id) = 0") });
    dm.IBQ_simple.execQuery();
    dm.T_Bild.commitRetaining();
    say(1, QStringLiteral("[M05 0011] Stichwortanalyse SQL Ende"));

    dm.IBDS_Stichwortindex.enableControls();
    QCoreApplication::processEvents();
    SetSessionVisibilityParams(dm.IBDS_Stichwortindex);
    if (!dm.IBDS_Stichwortindex.active())
        dm.IBDS_Stichwortindex.open();

    alphapos.clear();
    ProgressDialog1->setValue(ProgressDialog1->maximum());
    ProgressDialog1->hide();
    dm.IBDS_B2Swi_SelectBild.close();
    dm.IBDS_B2Swi_SelectBild.setDataSource(&dm.DS_AlleBilder);
}
