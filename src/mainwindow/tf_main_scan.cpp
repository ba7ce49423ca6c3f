// Scanning: every scanner becomes an action under "Bildquellen"; its source dialog delivers one
// picture per "Scannen", which is saved as a JPEG file and imported like a hot-folder file.
#include "importer/archivedirectory.h"
#include "importer/importerrors.h"
#include "mainwindow/tf_main.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"
#include "platform/scanner/scanner.h"
#include "settings/tf_setup.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>

namespace {

// Each scanner action is named this prefix plus the device's position in the list, and
// A_ScannenExecute parses that number back out.
const QString ScanActionPrefix = QStringLiteral("A_Scanner");

} // namespace

void TF_Main::InsertTwainDevices()
{
    // The service is created once and reused. Its failed signal is connected only at creation, so
    // repeated calls do not log each failure more than once.
    if (!Scanner) {
        Scanner = new scanner::ScannerService(this);
        connect(Scanner, &scanner::ScannerService::failed, this, [this](const QString &message) {
            say(0, QStringLiteral("[E01 0034] ") + message);
        });
    }
    // Listing takes seconds with some backends: the actions appear when the list arrives.
    connect(
        Scanner, &scanner::ScannerService::devicesListed, this,
        [this](const QList<scanner::Device> &devices) {
            // The menu is rebuilt from scratch for every list. deleteLater puts off deleting the
            // old actions until control returns to the event loop.
            for (QAction *old : M_Bildquellen->actions()) {
                M_Bildquellen->removeAction(old);
                old->deleteLater();
            }
            for (int i = 0; i < devices.size(); ++i) {
                const scanner::Device &device = devices[i];
                auto *action = new QAction(device.label(), this);
                action->setObjectName(ScanActionPrefix + QString::number(i));
                action->setProperty("Category", QStringLiteral("Bildquellen"));
                // The device identity is stored on the action, so A_ScannenExecute can rebuild the
                // Device without keeping the list.
                action->setProperty("DeviceName", device.name);
                action->setProperty("DeviceVendor", device.vendor);
                action->setProperty("DeviceModel", device.model);
                action->setCheckable(false);
                connect(action, &QAction::triggered, this,
                    [this, action] { guardedImport([&] { A_ScannenExecute(action); }); });
                M_Bildquellen->addAction(action);
            }
            // The "Bildquellen" menu stays hidden while no device is found.
            M_Bildquellen->menuAction()->setVisible(!devices.isEmpty());
            say(2, QStringLiteral("[M01 0090] Bildquellen gefunden: ") + QString::number(devices.size()));
        },
        Qt::SingleShotConnection);
    // The single-shot connection made above handles exactly one device list, so each call to this
    // method makes one rebuild.
    Scanner->listDevices();
}

void TF_Main::A_ScannenExecute(QAction *Sender)
{
    if (!Sender || !Scanner || RefuseWhileImporting())
        return;
    bool ok = false;
    // The index comes from the object name: "A_Scanner2" gives "2", which gives 2. A name that
    // does not parse, or a negative number, ends the call.
    const int index = Sender->objectName().mid(ScanActionPrefix.size()).toInt(&ok);
    if (!ok || index < 0)
        return;
    scanner::Device device;
    device.name = Sender->property("DeviceName").toString();
    device.vendor = Sender->property("DeviceVendor").toString();
    device.model = Sender->property("DeviceModel").toString();
    // The dialog hands each scanned picture to ImageEnIO1AcquireBitmap and asks the gate before
    // scanning, which says no while an import runs. It is not modal, so the main window stays
    // usable.
    auto *dialog = new scanner::SourceDialog(
        Scanner, device, [this](const QImage &picture) { ImageEnIO1AcquireBitmap(picture); },
        [this] { return !RefuseWhileImporting(); }, this);
    dialog->setModal(false);
    dialogs::ShowWindow(dialog, this);
    say(1, QStringLiteral("[M01 0091] Twain / WIA Datenquelle geöffnet"));
}

void TF_Main::ImageEnIO1AcquireBitmap(const QImage &ABitmap)
{
    if (ABitmap.isNull())
        return;
    if (ImportRunning()) {
        // The picture came in while another import ran: it is taken once that one is done.
        QTimer::singleShot(500, this, [this, ABitmap] { ImageEnIO1AcquireBitmap(ABitmap); });
        return;
    }
    // The file name base is the picture name field, then the setup scan name, then "Scan", and it
    // is made safe for the file system.
    QString base = E_PicName->text().trimmed();
    if (base.isEmpty() && F_Setup)
        base = F_Setup->E_ScanFileName->text().trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Scan");
    base = paths::safeFileName(base);
    StartNewImportSequence();

    // The scans wait in a folder of the application data folder that only this user can read.
    const QString folder = archive::ScanFolder();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Numbering starts at the setup counter and rises until the name is free. With counter 5 and
    // Scan5.jpg present, the file is Scan6.jpg and the counter is saved as 7.
    int number = F_Setup ? F_Setup->E_ScanFileNumber->value() : 1;
    QString file;
    do {
        file = folder + base + QString::number(number) + QStringLiteral(".jpg");
        ++number;
    } while (QFileInfo::exists(file));
    if (F_Setup)
        F_Setup->E_ScanFileNumber->setValue(number);

    // Encoded in memory first, so that a write that fails is told by its cause.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    const bool encoded = writer.write(ABitmap);
    // saveFileAtomically returns 0 on success. Only a nonzero code is classified into a cause, so
    // an encoding failure is reported without one.
    const int error = encoded ? paths::saveFileAtomically(file, jpeg) : 0;
    if (!encoded || error != 0) {
        const QString text = QStringLiteral("Gescanntes Bild kann nicht gespeichert werden: ") + file;
        const QString cause
            = error != 0 ? paths::classifyWriteFailure(file, error, jpeg.size()).text() : QString();
        say(0,
            QStringLiteral("[E01 0035] ") + text
                + (cause.isEmpty() ? QString() : QStringLiteral(" - ") + cause));
        dialogs::MessageDlg(text + (cause.isEmpty() ? QString() : QLatin1Char('\n') + cause),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    say(2, QStringLiteral("[M01 0092] Bild von Twain / WIA Datenquelle temporär gespeichert: ") + file);

    bool failed = false;
    bool toldByImport = false;
    {
        // DoorBusy is held true during the import and restored to its earlier value afterwards,
        // also when the import throws a std::exception.
        const bool door = DoorBusy;
        DoorBusy = true;
        try {
            MovePicToDatabase(file, QFileInfo(file).size(), true, 0, {});
        } catch (const std::exception &e) {
            failed = true;
            // A write that failed has been told by the import, with the scan kept.
            toldByImport = dynamic_cast<const EWriteError *>(&e) != nullptr;
            say(0,
                QStringLiteral("[E01 0036] Gescanntes Bild nicht importiert, es bleibt erhalten: ")
                    + file + QStringLiteral(" - ") + QString::fromUtf8(e.what()));
        }
        DoorBusy = door;
    }
    if (failed) {
        if (!toldByImport)
            dialogs::MessageDlg(
                QStringLiteral("Das gescannte Bild wurde nicht importiert, es bleibt erhalten: ")
                    + file,
                dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    // Imported (then the import has moved it) or skipped as a duplicate.
    if (!QFileInfo::exists(file) || QFile::remove(file))
        say(2,
            QStringLiteral("[M01 0093] temporäres Bild von Twain / WIA Datenquelle gelöscht: ") + file);
    // New_TwainPicture is cleared only on this path, after a save and an import that both
    // succeeded.
    New_TwainPicture = false;
}
