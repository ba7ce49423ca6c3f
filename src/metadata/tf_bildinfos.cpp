/*
 * Shows the current picture's row in read-only controls and lists the media rows of DM's
 * DS_ZeigeMedien in a grid. A label replaces the grid's meaning when that list is empty.
 * FormCreate also installs a data-module hook that writes a size text into the dialog. The
 * destructor removes that hook again.
 */
#include "metadata/tf_bildinfos.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/fieldlink.h"
#include "platform/log/log.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QShowEvent>

TF_Bildinfos *F_Bildinfos = nullptr;

namespace {
const QString kSection = QStringLiteral("TF_Bildinfos");
}

TF_Bildinfos::TF_Bildinfos(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_Bildinfos"));
    FormCreate();
    if (!F_Bildinfos)
        F_Bildinfos = this;
}

TF_Bildinfos::~TF_Bildinfos()
{
    if (F_Bildinfos == this)
        F_Bildinfos = nullptr;
    // The hook's lambda captures this; it is reset once no registered instance remains.
    if (DM && !F_Bildinfos)
        DM->Hooks.SetInfoLoResSize = nullptr;
}

void TF_Bildinfos::FormCreate()
{
    connect(BitBtn1, &QPushButton::clicked, this, &TF_Bildinfos::BitBtn1Click);
    m_media = std::make_unique<db::DataSetTableModel>();
    m_media->setColumns({ QStringLiteral("AM_CDNUMMER"), QStringLiteral("AM_CDNAME"),
                            QStringLiteral("AM_CREATEUSER"), QStringLiteral("AM_CREATEDATE") },
        { QStringLiteral("CD_NR"), QStringLiteral("Name"), QStringLiteral("Archiviert von"),
            QStringLiteral("Archiviert am") });
    DBGrid1->setModel(m_media.get());
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    // The no-media label follows the model's row count after each reset or insertion.
    const auto showEmpty = [this] { L_KeineMedien->setVisible(m_media->rowCount() == 0); };
    connect(m_media.get(), &QAbstractItemModel::modelReset, this, showEmpty);
    connect(m_media.get(), &QAbstractItemModel::rowsInserted, this, showEmpty);
    if (!DM)
        return;
    db::DataSource *source = &DM->DS_AlleBilder;
    const struct
    {
        QLineEdit *edit;
        const char *field;
    } texts[] = { { DBText1, "B_FILENAME" }, { DBText2, "B_FILEPATH" },
        { DBText3, "B_PICTUREDATE" }, { DBText4, "B_ROTATION" }, { DBText5, "B_CREATEUSER" },
        { DBText6, "B_CREATEDATE" }, { DBText7, "B_CHANGEUSER" }, { DBText8, "B_CHANGEDATE" } };
    // None of these links is kept, and each is made read-only at once.
    for (const auto &t : texts) {
        auto *link = new db::LineEditLink(t.edit, source, QString::fromLatin1(t.field));
        link->setReadOnly(true);
    }
    (new db::MemoLink(DBMemo1, source, QStringLiteral("B_KEYWORDS")))->setReadOnly(true);
    // The media rows of the current picture, the very rows the main window's "archiviert" reads.
    m_media->setDataSource(&DM->DS_ZeigeMedien);
    // Texts arriving while the dialog is hidden are dropped.
    DM->Hooks.SetInfoLoResSize = [this](const QString &Text) {
        if (isVisible())
            L_LoResSize->setText(Text);
    };
}

void TF_Bildinfos::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_Bildinfos::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_Bildinfos::FormShow()
{
    RestoreFormPlacement(this, kSection);
    say(2, QStringLiteral("[M99 0003] Fenster Bildinformationen geöffnet"));
    if (DM && DM->DB_Bild.connected() && !DM->IBDS_ZeigeMedien.active())
        DM->IBDS_ZeigeMedien.open();
    // Checked again here because the media dataset may only just have been opened above.
    L_KeineMedien->setVisible(m_media->rowCount() == 0);
}

void TF_Bildinfos::FormHide()
{
    SaveFormPlacement(this, kSection);
    say(2, QStringLiteral("[M99 0004] Fenster Bildinformationen geschlossen"));
}

void TF_Bildinfos::BitBtn1Click()
{
    close();
}
