// The main window's operations on the current picture: full-size view, preview turns and
// recomputation, clipboard copies, deleting, quality marks, opening and printing with other
// programs, dragging the picture out, and the helpers for previews and file sizes.
#include "mainwindow/tf_main.h"

#include "database/tdm.h"
#include "importer/pictureimport.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/dialogs/dialogs.h"
#include "settings/tf_setup.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

db::Dataset *currentPictures()
{
    return DM ? DM->DS_AlleBilder.dataset() : nullptr;
}

bool hasPicture(db::Dataset *ds)
{
    return ds && ds->active() && !ds->isEmpty();
}

bool editing(const db::Dataset &ds)
{
    return ds.state() == db::Dataset::Edit || ds.state() == db::Dataset::Insert;
}

} // namespace

int AddRotation(int Rotation, int Drehe)
{
    return (((Rotation + Drehe) % 360) + 360) % 360;
}

ThumbnailStripLayout ScrollStripLayout(int StripWidth, int ViewWidth)
{
    return { int(std::lround(StripWidth / 8.0)) + 2, std::max(1, ViewWidth - 4) };
}

QString FilesizeToString(qint64 Groesse)
{
    constexpr qint64 K = 1024;
    if (Groesse <= 0)
        return {};
    if (Groesse <= K)
        return QString::number(Groesse) + QStringLiteral(" Byte");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto fixed = [&locale](double value) { return locale.toString(value, 'f', 2); };
    if (Groesse <= K * K)
        return fixed(double(Groesse) / K) + QStringLiteral(" KByte");
    if (Groesse <= K * K * K)
        return fixed(double(Groesse) / (K * K)) + QStringLiteral(" MByte");
    return fixed(double(Groesse) / (K * K * K)) + QStringLiteral(" GByte");
}

void TF_Main::Resample2Defaults(QByteArray &BildStream, int Rotation)
{
    BildStream.clear();
    if (ImageEn1.isNull()) {
        say(0, QStringLiteral("[E01 0022] Fehler beim schreiben des Streams / Resample2Defaults"));
        return;
    }
    ::Resample2Defaults(ImageEn1, BildStream, Rotation);
}

void TF_Main::A_HiResViewExecute()
{
    db::Dataset *ds = currentPictures();
    if (DatasetMode == 0 || !hasPicture(ds))
        return;
    if (ds->fieldByName(QStringLiteral("B_DATEITYP")).asInteger() == 1)
        return;
    QString file;
    if (!ThisPictureName(file)) {
        say(2, QStringLiteral("[W01 0004] Bild nicht gefunden: keine Anzeige des HiRes: "));
        return;
    }
    if (!F_HiRes)
        return;
    Direction = mvforeward;
    F_HiRes->LoadHiRes(file);
    // A file that could not be shown has been reported; an empty viewer would say nothing more.
    if (!F_HiRes->LastLoadFailed())
        dialogs::ExecModal(F_HiRes);
    say(2, QStringLiteral("[M01 0064] Bild gefunden: anzeigen des HiRes: ") + file);
}

void TF_Main::A_Qulität1Execute(QObject *Sender)
{
    const QString name = Sender ? Sender->objectName() : QString();
    const int number = name.isEmpty() ? 0 : name.right(1).toInt();
    db::Dataset *ds = currentPictures();
    if (number < 1 || number > 9 || !hasPicture(ds))
        return;
    if (!editing(*ds))
        ds->edit();
    ds->fieldByName(QStringLiteral("B_QUALITY")).setInteger(number);
    ds->post();
}

void TF_Main::ConnectPictureActions()
{
    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_HiResView, &TF_Main::A_HiResViewExecute);
    for (QAction *quality : { A_Qulität1, A_Qulität2, A_Qulität3, A_Qulität4, A_Qulität5,
             A_Qulität6, A_Qulität7, A_Qulität8, A_Qulität9 })
        connect(quality, &QAction::triggered, this,
            [this, quality] { guardedAction([&] { A_Qulität1Execute(quality); }); });
}
