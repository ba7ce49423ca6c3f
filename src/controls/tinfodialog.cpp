/*
 * Gathers facts about the program and the computer into a ProgramInfo and shows them in the
 * information box. CurrentProgramInfo reads the build's version, the system, the memory and the
 * user name. TF_InfoDialog fills its labels from these facts once, when it is made. TInfoDialog
 * makes a new box for each show(), keeps it in its list and runs it modally with the version text
 * in its memo, hiding the memo when that text is empty.
 */
#include "controls/tinfodialog.h"

#include "platform/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QStringList>
#include <QSysInfo>

#include <cmath>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

#ifndef PIXELHORST_VERSION
#error "PIXELHORST_VERSION (the project version) must be defined by the build"
#endif

namespace {

qint64 physicalMemory()
{
#ifdef Q_OS_WIN
    MEMORYSTATUSEX status = {};
    status.dwLength = sizeof(status);
    // 0 stands for an unknown amount when the query fails; MemoryText then shows "0 MB".
    return GlobalMemoryStatusEx(&status) ? qint64(status.ullTotalPhys) : 0;
#else
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // The total is pages times page size; a failing sysconf returns -1, which the checks turn into
    // 0.
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
#endif
}

QString networkUserName()
{
    // The variables are tried in this order, and the first one that is not empty wins.
    for (const char *name : { "USER", "USERNAME", "LOGNAME" }) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
#ifndef Q_OS_WIN
    // Started without a login shell (a service, a desktop file, a sanitised environment) the
    // variables are missing; the account behind the process still has a name.
    if (const passwd *account = ::getpwuid(::geteuid()); account && account->pw_name)
        return QString::fromLocal8Bit(account->pw_name);
#endif
    return {};
}

} // namespace

ProgramInfo CurrentProgramInfo()
{
    ProgramInfo info;
    info.fileName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The build's version: major.minor[.patch[.tweak]] of the project.
    info.fileVersion = QStringLiteral(PIXELHORST_VERSION);
    const QStringList parts = info.fileVersion.split(QLatin1Char('.'));
    // A missing part reads as 0: "3" gives major 3 and minor 0, because value() returns an empty
    // string, which toInt turns into 0.
    info.majorVersion = parts.value(0).toInt();
    info.minorVersion = parts.value(1).toInt();
    info.companyName = QStringLiteral("Pixelhorst");
    info.fileDescription = QStringLiteral("Pixelhorst Bildarchiv");
    info.legalCopyright = QStringLiteral("Copyright © Pixelhorst");
    info.systemName = QSysInfo::prettyProductName();
    info.systemVersion = QSysInfo::kernelVersion();
    info.physicalMemoryBytes = physicalMemory();
    info.cpu = QSysInfo::currentCpuArchitecture();
    info.computerName = QSysInfo::machineHostName();
    info.networkUserName = networkUserName();
    return info;
}

QString MemoryText(qint64 bytes)
{
    // Binary megabytes, rounded to the nearest: 8589934592 bytes give 8192.
    return QString::number(std::llround(double(bytes) / (1024.0 * 1024.0))) + QStringLiteral(" MB");
}

TF_InfoDialog::TF_InfoDialog(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_InfoDialog>())
{
    ui->setupUi(this);
    connect(ui->B_OK, &QPushButton::clicked, this, &QDialog::accept);
    fill(CurrentProgramInfo());
}

TF_InfoDialog::~TF_InfoDialog() = default;

void TF_InfoDialog::fill(const ProgramInfo &info)
{
    // The heading joins the file name with only major and minor, while the version label shows the
    // whole version text.
    ui->L_Programmname->setText(info.fileName + QLatin1Char(' ')
        + QString::number(info.majorVersion) + QLatin1Char('.')
        + QString::number(info.minorVersion));
    ui->L_ProgName->setText(info.fileName);
    ui->L_Version->setText(info.fileVersion);
    ui->L_Hersteller->setText(info.companyName);
    ui->L_Beschreibung->setText(info.fileDescription);
    ui->L_Copyright->setText(info.legalCopyright);
    ui->L_system->setText(info.systemName);
    ui->L_BSVersion->setText(info.systemVersion);
    ui->L_RAM->setText(MemoryText(info.physicalMemoryBytes));
    ui->L_CPU->setText(info.cpu);
    ui->L_ComputerName->setText(info.computerName);
    ui->L_NetUserName->setText(info.networkUserName);
}

TInfoDialog::TInfoDialog(QObject *parent)
    : QObject(parent)
{ }

TInfoDialog::~TInfoDialog() = default;

bool TInfoDialog::show()
{
    // A box is never removed from the list, so each call adds one window that lives until this
    // object is destroyed.
    m_boxes.push_back(std::make_unique<TF_InfoDialog>());
    TF_InfoDialog *box = m_boxes.back().get();
    box->ui->Memo1->setPlainText(m_versiontext);
    // Without a version text the memo would be an empty white box: the box shows the labels only.
    if (m_versiontext.isEmpty()) {
        box->ui->Memo1->hide();
        // Shrinks the window to the height its layout wants without the memo, keeping the width.
        box->resize(box->width(), box->sizeHint().height());
    }
    return dialogs::ExecModal(box) == QDialog::Accepted;
}
