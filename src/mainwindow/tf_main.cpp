#include "tf_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QSysInfo>

TF_Main *F_Main = nullptr;

TF_Main::TF_Main(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("F_Main"));
    setWindowTitle(QStringLiteral("Pixelhorst"));
    if (!F_Main)
        F_Main = this;
    FormCreate();
}

void TF_Main::FormCreate()
{
    FCacheEnabled = 0;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    AppDataDir = (base.isEmpty() ? QString() : base + QLatin1Char('/'))
                 + QStringLiteral("Pixelhorst/");
    QDir().mkpath(AppDataDir); // a failure shows up at the first write into the folder
    LogMemo1.setDirectory(AppDataDir);
    say(2, QStringLiteral("[M01 0149] TF_Main.FormCreate: Start"));
    WS_Name = QSysInfo::machineHostName();
    if (WS_Name.isEmpty())
        WS_Name = QStringLiteral("not known");
    IniFile = QStringLiteral("Pixelhorst.ini");
    say(2, QStringLiteral("[M01 0150] TF_Main.FormCreate: Ende"));
}

TF_Main::~TF_Main()
{
    if (F_Main == this)
        F_Main = nullptr;
}

void TF_Main::say(int Level, const QString &Text)
{
    // The level test comes first: a suppressed line costs no file access and no event pass.
    if (!LogMemo1.accepts(Level))
        return;
    const QString line = QLatin1Char('\t') + WS_Name + QLatin1Char('\t') + User_Name
                         + QLatin1Char('\t') + Text;
    if (LogMemo1.write(Level, line))
        QCoreApplication::processEvents();
}

void say(int Level, const QString &Text)
{
    if (F_Main)
        F_Main->say(Level, Text);
}
