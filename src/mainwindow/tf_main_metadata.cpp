// The main window's metadata windows: EXIF and IPTC data of the current picture's file, the
// record window and the window of the picture row's fields.
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "metadata/tf_bilddatenedit.h"
#include "metadata/tf_bildinfos.h"
#include "metadata/tf_exifinfo.h"
#include "metadata/tf_iptcinfo.h"
#include "platform/dialogs/dialogs.h"
#include "platform/imaging/exiffields.h"

#include <QAction>
#include <QApplication>
#include <QCursor>

namespace {

using imaging::FileType;

bool carriesExif(FileType type)
{
    return type == FileType::Tiff || type == FileType::Jpeg || type == FileType::Jp2
        || type == FileType::J2k || type == FileType::Raw;
}

bool carriesIptc(FileType type)
{
    return type == FileType::Tiff || type == FileType::Jpeg || type == FileType::Jp2
        || type == FileType::J2k;
}

// Shows the wait cursor for its lifetime.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void TF_Main::ConnectMetadataActions()
{
    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_EXIF, &TF_Main::A_EXIFExecute);
    on(A_IPTC, &TF_Main::A_IPTCExecute);
    on(A_BildInfos, &TF_Main::A_BildInfosExecute);
    on(A_Datenbankfelder, &TF_Main::A_DatenbankfelderExecute);
}

void TF_Main::A_EXIFExecute()
{
    QString file;
    if (F_EXIFInfo && ThisPictureName(file))
        ShowExifInfo(file, this);
}

void TF_Main::A_IPTCExecute()
{
    QString file;
    if (F_IPTCInfo && ThisPictureName(file))
        ShowIptcInfo(file, this);
}

void TF_Main::ShowExifInfo(const QString &File, QWidget *Parent)
{
    if (!F_EXIFInfo)
        return;
    if (!carriesExif(imaging::fileTypeOf(imaging::readHead(File)))) {
        dialogs::MessageDlg(QStringLiteral("Für dieses Bildformat sind keine EXIF-Informationen "
                                           "verfügbar"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, Parent);
        return;
    }
    say(2, QStringLiteral("[M01 0099] EXIF Header lesen :") + File);
    F_EXIFInfo->BildDateiName = File;
    bool read = false;
    {
        WaitCursor wait;
        read = F_EXIFInfo->GetExifInfo();
    }
    if (read)
        dialogs::ExecModal(F_EXIFInfo);
}

void TF_Main::ShowIptcInfo(const QString &File, QWidget *Parent)
{
    if (!F_IPTCInfo)
        return;
    if (!carriesIptc(imaging::fileTypeOf(imaging::readHead(File)))) {
        dialogs::MessageDlg(QStringLiteral("Für dieses Bildformat sind keine IPTC-Informationen "
                                           "verfügbar"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, Parent);
        return;
    }
    say(2, QStringLiteral("[M01 0100] IPTC Header lesen: ") + File);
    imaging::ExifFields fields;
    try {
        WaitCursor wait;
        fields = imaging::readExifFields(File);
    } catch (const imaging::ImagingError &) {
        dialogs::MessageDlg(
            QStringLiteral("Die IPTC-Daten der Datei %1 können nicht gelesen werden.").arg(File),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, Parent);
        return;
    }
    F_IPTCInfo->GetIPTCInfos(fields.metadata.iptc);
    dialogs::ExecModal(F_IPTCInfo);
}

void TF_Main::A_BildInfosExecute()
{
    if (!F_Bildinfos)
        return;
    if (!F_Bildinfos->isVisible()) {
        db::Dataset *pictures = DM ? DM->DS_AlleBilder.dataset() : nullptr;
        if (pictures && pictures->active() && !pictures->isEmpty()) {
            const qint64 size = pictures->fieldByName(QStringLiteral("B_LORES")).asBytes().size();
            F_Bildinfos->L_LoResSize->setText(DM->Hooks.FilesizeToString
                    ? DM->Hooks.FilesizeToString(size)
                    : QString::number(size) + QStringLiteral(" Byte"));
        }
    }
    dialogs::ToggleWindow(F_Bildinfos, this);
}

void TF_Main::A_DatenbankfelderExecute()
{
    dialogs::ToggleWindow(F_BildDatenEdit, this);
}
