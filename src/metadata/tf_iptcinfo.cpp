/*
 * Shows a picture's IPTC record-2 texts as a fixed list of caption and value rows. IptcRows builds
 * the rows from a list of datasets already read from the file. GetIPTCInfos puts them into the
 * tree view.
 */
#include "metadata/tf_iptcinfo.h"

#include "controls/formplacement.h"
#include "platform/codepage.h"
#include "platform/log/log.h"

#include <QHideEvent>
#include <QShowEvent>

TF_IPTCInfo *F_IPTCInfo = nullptr;

namespace {

const QString kSection = QStringLiteral("TF_IPTCInfo");

struct IptcRow
{
    const char *caption;
    int dataset;
};

// Captions paired with record-2 dataset numbers, in display order; two numbers share one caption.
const IptcRow kRows[] = {
    { "Objekt Name", 5 },
    { "Status", 7 },
    { "Dringlichkeit", 10 },
    { "Kategorie", 15 },
    { "zus. Kategorie", 20 },
    { "Stichworte", 25 },
    { "Ref. Datum", 30 },
    { "Ref. Zeit", 35 },
    { "Ablauf Datum", 37 },
    { "Ablauf Zeit", 38 },
    { "Datum", 55 },
    { "Zeit", 60 },
    { "Digitalisiert Datum", 62 },
    { "Digitalisiert Zeit", 63 },
    { "Original Programm", 65 },
    { "Original Programm Version", 70 },
    { "Stadt", 90 },
    { "Platz / Ort", 92 },
    { "Staat", 95 },
    { "Staat", 100 },
    { "Land", 101 },
    { "Überschrift", 105 },
    { "Credits", 110 },
    { "Copyright", 116 },
    { "Bezeichnung", 120 },
    { "Autor", 122 },
};

} // namespace

QList<QPair<QString, QString>> IptcRows(const QList<imaging::IptcEntry> &Items)
{
    // The encoding is decided once for the whole list and applies to every text.
    const bool utf8 = imaging::iptcTextsAreUtf8(Items);
    const auto text = [utf8](const QByteArray &bytes) {
        return utf8 ? QString::fromUtf8(bytes) : codepage::fromAnsi(bytes);
    };
    QList<QPair<QString, QString>> rows;
    for (const IptcRow &row : kRows) {
        QString value;
        // The first matching item fills the row and the scan stops; for keywords the directly
        // following 2:25 items are joined, so a, b, then 2:80, then c give a;b.
        for (qsizetype i = 0; i < Items.size(); ++i) {
            if (Items[i].record != 2 || Items[i].dataset != row.dataset)
                continue;
            value = text(Items[i].value);
            if (row.dataset == 25) {
                for (qsizetype j = i + 1;
                     j < Items.size() && Items[j].record == 2 && Items[j].dataset == 25; ++j)
                    value += QLatin1Char(';') + text(Items[j].value);
            }
            break;
        }
        // Every entry of kRows yields a row, empty when the file has no such dataset.
        rows << qMakePair(QString::fromUtf8(row.caption), value);
    }
    return rows;
}

TF_IPTCInfo::TF_IPTCInfo(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_IPTCInfo"));
    FormCreate();
    if (!F_IPTCInfo)
        F_IPTCInfo = this;
}

TF_IPTCInfo::~TF_IPTCInfo()
{
    if (F_IPTCInfo == this)
        F_IPTCInfo = nullptr;
}

void TF_IPTCInfo::FormCreate()
{
    ListView1->header()->setStretchLastSection(true);
    // The close button ends the dialog with accept.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TF_IPTCInfo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_IPTCInfo::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_IPTCInfo::FormShow()
{
    RestoreFormPlacement(this, kSection);
    say(2, QStringLiteral("[M03 0038] Fenster IPTC Infos geöffnet"));
}

void TF_IPTCInfo::FormHide()
{
    SaveFormPlacement(this, kSection);
    say(2, QStringLiteral("[M03 0039] Fenster IPTC Infos geschlossen"));
}

void TF_IPTCInfo::GetIPTCInfos(const QList<imaging::IptcEntry> &Items)
{
    // The previous picture's rows are removed first.
    ListView1->clear();
    for (const auto &[caption, value] : IptcRows(Items))
        new QTreeWidgetItem(ListView1, { caption, value });
    // The captions are read whole; the values take the rest of the width.
    ListView1->resizeColumnToContents(0);
}
