#pragma once

#include "platform/imaging/imaging.h"
#include "ui_tf_iptcinfo.h"

#include <QDialog>

class QHideEvent;
class QShowEvent;

// "IPTC Bildinformationen": the IPTC record-2 data of a picture file.
class TF_IPTCInfo
    : public QDialog
    , public Ui::TF_IPTCInfo
{
    Q_OBJECT

public:
    explicit TF_IPTCInfo(QWidget *parent = nullptr);
    ~TF_IPTCInfo() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    // Fills the list from the IPTC datasets of a picture already read.
    void GetIPTCInfos(const QList<imaging::IptcEntry> &Items);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The rows of the IPTC window (caption, text) for a list of datasets in file order: the first
// record-2 item of each dataset; the keywords (2:25) of the first one and every one directly
// following it, joined by ";". Texts are Windows-1252 unless the list declares UTF-8.
QList<QPair<QString, QString>> IptcRows(const QList<imaging::IptcEntry> &Items);

extern TF_IPTCInfo *F_IPTCInfo;
