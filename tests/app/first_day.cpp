// A new user's first day, in one command:
//
//   first-day SOURCES HOME
//
// HOME (an empty folder) becomes the home of a fresh account, with the XDG folders beneath it;
// the current folder stays the working folder. The program is started offscreen the way
// scripts/run starts it on a first start, the user logs in as SYSDBA, imports every file of
// SOURCES through the import dialog, opens every imported picture in the full-size viewer, makes
// a resampled copy of it, exports all of them through the gallery and closes the program. A second
// run of the program (a second process) then checks that every row is still there.
//
// Each step prints one German line, "ok …" or "FEHLER …"; files the import refused are listed
// with their reason ("abgelehnt …"). Messages the program shows go to the standard error. The
// exit status is 0 only when every step found its picture.
#include "../support/toolusage.h"
#include "app/commandline.h"
#include "app/formcreation.h"
#include "app/germantexts.h"
#include "controls/customskins.h"
#include "database/tdm.h"
#include "export/tf_exportgalerie.h"
#include "export/tf_exportresample.h"
#include "export/tf_galeriegrid.h"
#include "mainwindow/tf_main.h"
#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/imaging/imaging.h"
#include "platform/log/log.h"
#include "users/tf_login.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>
#include <utility>

namespace {

// --- Output -------------------------------------------------------------------------------------

int failures = 0;

void line(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

void ok(const QString &text)
{
    line(QStringLiteral("ok ") + text);
}

void fehler(const QString &text)
{
    ++failures;
    line(QStringLiteral("FEHLER ") + text);
}

void note(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

// Lets the windows finish what they queued (the session opening, loads, timers).
void settle(int ms = 200)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    } while (clock.elapsed() < ms);
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(5);
    }
    return true;
}

QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// --- The account --------------------------------------------------------------------------------

// A fresh account: HOME with the XDG folders beneath it. The machine-wide settings folder
// (/etc/xdg/Pixelhorst on a real machine) is an empty folder below HOME as well, so that nothing
// of this machine's settings leaks in and nothing is written outside HOME; for an ordinary user
// it cannot be written, as on a real machine.
void UseFreshAccount(const QString &home)
{
    const auto set = [](const char *name, const QString &value) {
        qputenv(name, QFile::encodeName(value));
    };
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    const QString runtime = home + QStringLiteral("/.runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(
        runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    set("XDG_RUNTIME_DIR", runtime);
    const QString machine = home + QStringLiteral("/.machine");
    QDir().mkpath(machine);
    if (::geteuid() != 0)
        QFile::setPermissions(machine, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    set("PIXELHORST_MACHINE_DIR", machine);
    qunsetenv("PIXELHORST_USER_DIR");
    qunsetenv("XDG_PICTURES_DIR");
    qunsetenv("ISC_USER");
    qunsetenv("ISC_PASSWORD");
}

QString AppDataDir()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Pixelhorst");
}

// What scripts/run does before the first start of an account: an empty embedded catalogue at the
// place the program opens by default, made by the program's own creation routine.
bool FirstStartAsRunScript()
{
    const QString appdata = AppDataDir();
    if (QFileInfo::exists(appdata))
        return true;
    QDir().mkpath(appdata);
    const QString catalogue = appdata + QStringLiteral("/Pixelhorst.gdb");
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(
        QCoreApplication::applicationDirPath() + QStringLiteral("/make-catalogue"), { catalogue });
    if (!make.waitForFinished(180000) || make.exitStatus() != QProcess::NormalExit
        || make.exitCode() != 0) {
        fehler(QStringLiteral("Erster Start: der Katalog %1 konnte nicht angelegt werden")
                   .arg(catalogue));
        return false;
    }
    return true;
}

// --- Dialogs ------------------------------------------------------------------------------------

// The user in front of the screen: answers the choosers and the modal windows the road needs,
// reads every message (written to the standard error and kept) and cancels everything else.
class RoadDialogs : public dialogs::DialogService
{
public:
    RoadDialogs()
        : m_previous(dialogs::DialogService::install(this))
    { }
    ~RoadDialogs() override { dialogs::DialogService::install(m_previous); }

    // The files the next file chooser picks.
    QStringList filesToPick;
    // Where the last file chooser opened and its filter.
    QString chooserFolder;
    QString chooserFilter;
    // Handlers of modal windows by object or class name; the window is shown first (so that it
    // reads its settings as it does for the user) and the handler's result is returned.
    std::map<QString, std::function<int(QDialog *)>> modal;
    // Every message and every window nobody expected, in order.
    QStringList messages;
    QStringList unexpectedWindows;

    dialogs::Answer message(
        dialogs::MsgType, const QString &text, dialogs::Buttons buttons, QWidget *) override
    {
        messages << text;
        note(QStringLiteral("Meldung: ") + text);
        switch (buttons) {
        case dialogs::Buttons::YesNo:
        case dialogs::Buttons::YesNoCancel:
        case dialogs::Buttons::YesNoCancelYesToAll:
            return dialogs::Answer::No;
        case dialogs::Buttons::OkCancel:
        case dialogs::Buttons::IgnoreCancel:
            return dialogs::Answer::Cancel;
        default:
            return dialogs::Answer::Ok;
        }
    }
    QString openFile(const QString &title, const QString &, const QString &, QWidget *) override
    {
        unexpectedWindows << title;
        return {};
    }
    QStringList openFiles(
        const QString &title, const QString &dir, const QString &filter, QWidget *) override
    {
        chooserFolder = dir;
        chooserFilter = filter;
        if (filesToPick.isEmpty())
            unexpectedWindows << title;
        return std::exchange(filesToPick, {});
    }
    QString saveFile(const QString &title, const QString &, const QString &, QWidget *) override
    {
        unexpectedWindows << title;
        return {};
    }
    QString chooseFolder(const QString &title, const QString &, QWidget *) override
    {
        unexpectedWindows << title;
        return {};
    }
    std::optional<QString> inputText(
        const QString &title, const QString &, const QString &, bool, QWidget *) override
    {
        unexpectedWindows << title;
        return std::nullopt;
    }
    int execModal(QDialog *dialog) override
    {
        const QString className = QString::fromLatin1(dialog->metaObject()->className());
        auto handler = modal.find(dialog->objectName());
        if (handler == modal.end())
            handler = modal.find(className);
        if (handler == modal.end()) {
            const QString title
                = dialog->windowTitle().isEmpty() ? className : u'"' + dialog->windowTitle() + u'"';
            unexpectedWindows << title;
            note(QStringLiteral("Fenster abgebrochen: ") + title);
            return QDialog::Rejected;
        }
        dialog->setResult(QDialog::Rejected);
        dialog->show();
        settle(50);
        const int result = handler->second(dialog);
        dialog->hide();
        return result;
    }
    bool choosePrinter(QPrinter *, QWidget *) override { return false; }

private:
    dialogs::DialogService *m_previous = nullptr;
};

// --- The program --------------------------------------------------------------------------------

// As the program's own application object: a failure leaving an event handler is reported, not
// unwound through the event loop.
class Application : public QApplication
{
public:
    using QApplication::QApplication;
    QStringList errors;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const db::Abort &) {
        } catch (const db::DatabaseError &e) {
            errors << db::UserMessage(e);
            note(QStringLiteral("Ausnahme: ") + db::UserMessage(e));
        } catch (const std::exception &e) {
            errors << QString::fromUtf8(e.what());
            note(QStringLiteral("Ausnahme: ") + QString::fromUtf8(e.what()));
        }
        return false;
    }
};

QAction *action(QObject *window, const char *name)
{
    return window ? window->findChild<QAction *>(QLatin1String(name)) : nullptr;
}

// The program's windows as main() makes and shows them; the session opening runs at the first
// showing and asks for the login, which the user answers as SYSDBA.
class Program
{
public:
    explicit Program(RoadDialogs &dialogs)
        : m_dialogs(dialogs)
    {
        SetProcessCommandLine(QStringLiteral("pixelhorst"));
        m_forms.emplace([](const QString &name) {
            if (name == QLatin1String("TF_Setup"))
                db::WarmUpEmbeddedEngine(F_Main->SessionDatabaseName());
        });
    }

    // Shows the main window and waits for the session opening; true when the session has its
    // catalogue.
    bool start()
    {
        m_dialogs.modal[QStringLiteral("F_Login")] = [](QDialog *d) {
            auto *login = static_cast<TF_Login *>(d);
            login->E_User->setText(QStringLiteral("SYSDBA"));
            login->E_Password->clear();
            login->B_OK->click();
            return login->result();
        };
        F_Main->HookFormShow();
        F_Main->show();
        if (!waitFor([] { return F_Main->gestartet; }, 180000))
            return false;
        settle(300);
        return DM->DB_Bild.connected();
    }

    // Closes the main window as the user does and destroys the windows in reverse order.
    bool close()
    {
        bool closed = true;
        if (F_Main) {
            F_Main->close();
            settle(200);
            closed = !F_Main->isVisible();
        }
        m_forms.reset();
        return closed;
    }

private:
    RoadDialogs &m_dialogs;
    std::optional<ApplicationForms> m_forms;
};

// --- Catalogue rows -----------------------------------------------------------------------------

struct Row
{
    int id = 0;
    QString fileName; // B_FILENAME
    QString checksum; // B_CHECKSUMMD5 (empty unless the duplicate test is on)
    int fileType = 0;
};

QList<Row> CatalogueRows()
{
    QList<Row> rows;
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select B_ID, B_FILENAME, B_CHECKSUMMD5, B_DATEITYP from BILDER "
                            "order by B_ID"));
    q.execQuery();
    while (!q.eof()) {
        Row r;
        r.id = q.fieldByName(QStringLiteral("B_ID")).asInteger();
        r.fileName = q.fieldByName(QStringLiteral("B_FILENAME")).asString();
        r.checksum = q.fieldByName(QStringLiteral("B_CHECKSUMMD5")).asString().trimmed();
        r.fileType = q.fieldByName(QStringLiteral("B_DATEITYP")).asInteger();
        rows << r;
        q.next();
    }
    q.close();
    return rows;
}

// Puts the browsing list ("alle Bilder") on the picture, as a click on its thumbnail does.
bool SelectPicture(int id)
{
    db::Dataset *pictures = DM->DS_AlleBilder.dataset();
    if (!pictures || !pictures->active())
        return false;
    const bool found = pictures->locate(QStringLiteral("B_ID"), id);
    settle(100);
    return found;
}

// --- The steps ----------------------------------------------------------------------------------

struct Source
{
    QString path;
    QString name;
    QString md5;
    std::optional<Row> row;
};

// The program's day log (in the application data folder) from a given size on.
QString DayLogFile()
{
    const QFileInfoList logs
        = QDir(AppDataDir()).entryInfoList({ QStringLiteral("*.log") }, QDir::Files, QDir::Time);
    return logs.isEmpty() ? QString() : logs.first().absoluteFilePath();
}

QStringList DayLogSince(qint64 offset)
{
    QFile log(DayLogFile());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(std::min(offset, log.size())))
        return {};
    return QString::fromUtf8(log.readAll()).split(QRegularExpression(QStringLiteral("\\r?\\n")));
}

qint64 DayLogSize()
{
    const QString file = DayLogFile();
    return file.isEmpty() ? 0 : QFileInfo(file).size();
}

// What the program said about a file it did not take: the messages that name it or name no
// file at all (a stop of the whole import), and the coded log lines of errors and warnings that
// name it.
QString ReasonsFor(const Source &source, const QList<Source> &sources, const QStringList &messages,
    const QStringList &log)
{
    static const QRegularExpression coded(QStringLiteral("(\\[[EW]\\d\\d [^\\]]*\\].*)$"));
    const auto names = [](const QString &text, const Source &s) {
        return text.contains(s.path) || text.contains(s.name);
    };
    QStringList reasons;
    for (const QString &text : messages) {
        const bool general = std::none_of(sources.begin(), sources.end(),
            [&](const Source &other) { return names(text, other); });
        if (general || names(text, source))
            reasons << text.simplified();
    }
    const QStringList shown = reasons;
    for (const QString &entry : log) {
        const QRegularExpressionMatch m = coded.match(entry);
        if (!m.hasMatch() || !entry.contains(source.path))
            continue;
        // A line that only repeats a message shown is not listed twice.
        const QString text = m.captured(1).section(QLatin1Char(']'), 1).trimmed();
        if (!shown.contains(text))
            reasons << m.captured(1);
    }
    reasons.removeDuplicates();
    return reasons.isEmpty() ? QStringLiteral("kein Grund genannt")
                             : reasons.join(QStringLiteral("; "));
}

// What the program showed since a step began, for the step's line: " (…)" or nothing.
QString SaidSince(const RoadDialogs &dialogs, qsizetype messages, qsizetype windows)
{
    QStringList said = dialogs.messages.mid(messages);
    for (const QString &window : dialogs.unexpectedWindows.mid(windows))
        said << QStringLiteral("Fenster %1 abgebrochen").arg(window);
    said.removeDuplicates();
    for (QString &text : said)
        text = text.simplified();
    return said.isEmpty() ? QString()
                          : QStringLiteral(" (") + said.join(QStringLiteral("; ")) + u')';
}

// The import dialog's first filter covers a file name ("Alle … (*.jpg *.tif …)").
bool FirstFilterCovers(const QString &filter, const QString &fileName)
{
    const QString first = filter.section(QStringLiteral(";;"), 0, 0);
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
    const QRegularExpressionMatch m = patterns.match(first);
    if (!m.hasMatch())
        return false;
    for (const QString &pattern : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern),
            QRegularExpression::CaseInsensitiveOption);
        if (wildcard.match(fileName).hasMatch())
            return true;
    }
    return false;
}

void ImportThroughDialog(QList<Source> &sources, RoadDialogs &dialogs)
{
    QAction *import = action(F_Main, "A_import");
    if (!import || !import->isEnabled()) {
        fehler(QStringLiteral("Import: \"Datei importieren\" ist nicht verfügbar"));
        return;
    }
    for (const Source &s : sources)
        dialogs.filesToPick << s.path;
    const qsizetype firstMessage = dialogs.messages.size();
    const qint64 logBefore = DayLogSize();
    import->trigger();
    waitFor([] { return !F_Main->ImportRunning(); }, 600000);
    settle(300);

    // The dialog: where it opened and whether its first filter shows every file.
    QStringList hidden;
    for (const Source &s : sources)
        if (!FirstFilterCovers(dialogs.chooserFilter, s.name))
            hidden << s.name;
    // Without a folder the chooser opens in the working folder, which means nothing to the user.
    const QString working = QDir::currentPath();
    const QString opensIn
        = dialogs.chooserFolder.isEmpty() ? working : QDir(dialogs.chooserFolder).absolutePath();
    QStringList faults;
    if (!hidden.isEmpty())
        faults << QStringLiteral("der erste Filter zeigt %1 nicht")
                      .arg(hidden.join(QStringLiteral(", ")));
    if (QDir(opensIn).canonicalPath() == QDir(working).canonicalPath()
        && QDir(working).canonicalPath() != QDir::home().canonicalPath())
        faults << QStringLiteral("öffnet im Arbeitsordner %1").arg(working);
    if (!faults.isEmpty())
        fehler(QStringLiteral("Importdialog: ") + faults.join(QStringLiteral(", ")));
    else
        ok(QStringLiteral("Importdialog: öffnet in %1, der erste Filter zeigt alle %2 Dateien")
                .arg(opensIn)
                .arg(sources.size()));

    const QList<Row> rows = CatalogueRows();
    for (Source &s : sources) {
        for (const Row &r : rows) {
            const bool sameName = r.fileName.compare(s.name, Qt::CaseInsensitive) == 0;
            const bool sameBytes
                = !r.checksum.isEmpty() && r.checksum.compare(s.md5, Qt::CaseInsensitive) == 0;
            if (sameName || sameBytes) {
                s.row = r;
                break;
            }
        }
    }
    int imported = 0;
    for (const Source &s : sources)
        if (s.row)
            ++imported;
    ok(QStringLiteral("Import: %1 von %2 Dateien im Katalog").arg(imported).arg(sources.size()));
    const QStringList log = DayLogSince(logBefore);
    const QStringList messages = dialogs.messages.mid(firstMessage);
    for (const Source &s : sources)
        if (!s.row)
            line(QStringLiteral("abgelehnt %1: %2")
                     .arg(s.name, ReasonsFor(s, sources, messages, log)));
    if (imported == 0)
        fehler(QStringLiteral("Import: keine Datei übernommen"));
}

// "Importierte Bilder sofort zeigen" (on by default): the main window stands on the picture
// imported last, and its position text counts the imported pictures.
void ShownAfterImport(const QList<Source> &sources)
{
    int last = 0;
    int imported = 0;
    for (const Source &s : sources)
        if (s.row) {
            last = std::max(last, s.row->id);
            ++imported;
        }
    if (imported == 0)
        return;
    if (!F_Main->ShowImportDirect) {
        ok(QStringLiteral("Importansicht: \"Importierte Bilder sofort zeigen\" ist aus"));
        return;
    }
    db::Dataset *shown = DM->DS_AlleBilder.dataset();
    const int current = shown && shown->active() && !shown->isEmpty()
        ? shown->fieldByName(QStringLiteral("B_ID")).asInteger()
        : 0;
    const QString position = F_Main->StatusText(3);
    const QString expected = QStringLiteral("Bild %1 von %1").arg(imported);
    if (current != last)
        fehler(QStringLiteral("Importansicht: zeigt Bild-ID %1 statt des zuletzt importierten (%2)")
                   .arg(current)
                   .arg(last));
    else if (position != expected)
        fehler(QStringLiteral("Importansicht: \"%1\" statt \"%2\"").arg(position, expected));
    else
        ok(QStringLiteral("Importansicht: das zuletzt importierte Bild, \"%1\"").arg(position));
}

// The original the viewer loaded must be the imported file, and it must show something; the
// viewer counts as the main window does.
void ViewInFullSize(const Source &s, RoadDialogs &dialogs)
{
    QString shown;
    bool showing = false;
    QSize size;
    int viewerOpened = 0;
    QString viewerPosition;
    dialogs.modal[QStringLiteral("TF_HiRes")] = [&](QDialog *) {
        ++viewerOpened;
        shown = F_HiRes->LoadedFileName();
        if (QLabel *position = F_HiRes->StatusPanel(0))
            viewerPosition = position->text();
        if (F_HiRes->VideoConnected()) {
            showing = true;
        } else {
            const QImage picture = F_HiRes->FullResolutionPicture();
            showing = !picture.isNull();
            size = picture.size();
        }
        return int(QDialog::Accepted);
    };
    const qsizetype firstMessage = dialogs.messages.size();
    const qsizetype firstWindow = dialogs.unexpectedWindows.size();
    QAction *view = action(F_Main, "A_HiResView");
    if (!SelectPicture(s.row->id) || !view) {
        fehler(QStringLiteral("Anzeige %1: das Bild ist nicht in der Liste").arg(s.name));
        return;
    }
    view->trigger();
    settle(100);
    dialogs.modal.erase(QStringLiteral("TF_HiRes"));
    const QString said = SaidSince(dialogs, firstMessage, firstWindow);
    if (viewerOpened == 0)
        fehler(QStringLiteral("Anzeige %1: der Betrachter öffnet nicht%2").arg(s.name, said));
    else if (md5Of(shown) != s.md5)
        fehler(QStringLiteral("Anzeige %1: der Betrachter zeigt nicht das Original (%2)")
                   .arg(s.name, shown));
    else if (!showing)
        fehler(QStringLiteral("Anzeige %1: das Original %2 wird nicht gezeigt").arg(s.name, shown));
    else if (viewerPosition != F_Main->StatusText(3))
        fehler(QStringLiteral("Anzeige %1: der Betrachter zählt \"%2\", das Hauptfenster \"%3\"")
                   .arg(s.name, viewerPosition, F_Main->StatusText(3)));
    else
        ok(QStringLiteral("Anzeige %1: Original %2 gefunden und gezeigt%3, \"%4\"")
                .arg(s.name, shown,
                    size.isValid()
                        ? QStringLiteral(" (%1 x %2)").arg(size.width()).arg(size.height())
                        : QString(),
                    viewerPosition));
}

// "Bild umgerechnet exportieren" with the quick size 800 * 600, everything else as proposed.
void ResampledCopy(const Source &s, RoadDialogs &dialogs)
{
    // B_DATEITYP 2 and 3: a PDF document and a video, which the copy does not resample.
    if (s.row->fileType == 2 || s.row->fileType == 3) {
        ok(QStringLiteral("Kopie %1: entfällt, nur Bilder werden umgerechnet").arg(s.name));
        return;
    }
    const bool desktopBefore = QFileInfo::exists(QDir::homePath() + QStringLiteral("/Desktop"));
    QString target;
    double shownRatio = 0;
    dialogs.modal[QStringLiteral("TF_ExportResample")] = [&](QDialog *d) {
        auto *dlg = static_cast<TF_ExportResample *>(d);
        const double w = dlg->E_OrgWidth->text().toDouble();
        const double h = dlg->E_OrgHeight->text().toDouble();
        shownRatio = h > 0 ? w / h : 0;
        dlg->B_Q800->click();
        target = dlg->E_FileName->text().trimmed();
        dlg->B_OK->click();
        return dlg->result();
    };
    const qsizetype firstMessage = dialogs.messages.size();
    const qsizetype firstWindow = dialogs.unexpectedWindows.size();
    QAction *copy = action(F_Main, "A_ExportResample");
    if (!SelectPicture(s.row->id) || !copy || !copy->isEnabled()) {
        fehler(QStringLiteral("Kopie %1: \"umgerechnet exportieren\" ist nicht verfügbar")
                   .arg(s.name));
        return;
    }
    copy->trigger();
    settle(100);
    dialogs.modal.erase(QStringLiteral("TF_ExportResample"));
    const QString said = SaidSince(dialogs, firstMessage, firstWindow);
    if (target.isEmpty()) {
        fehler(QStringLiteral("Kopie %1: der Dialog erscheint nicht%2").arg(s.name, said));
        return;
    }
    QImageReader reader(target);
    const QSize size = reader.size();
    const bool desktopMade
        = !desktopBefore && QFileInfo::exists(QDir::homePath() + QStringLiteral("/Desktop"));
    if (!size.isValid()) {
        fehler(QStringLiteral("Kopie %1: keine Kopie in %2%3").arg(s.name, target, said));
        return;
    }
    QStringList faults;
    if (shownRatio > 0 && std::abs(size.width() - size.height() * shownRatio) > 1.0 + shownRatio)
        faults << QStringLiteral("%1 x %2 verzerrt das Bild").arg(size.width()).arg(size.height());
    if (desktopMade)
        faults << QStringLiteral("legt den Ordner %1 an")
                      .arg(QDir::homePath() + QStringLiteral("/Desktop"));
    if (!faults.isEmpty()) {
        fehler(QStringLiteral("Kopie %1: %2 (%3)")
                   .arg(s.name, faults.join(QStringLiteral(", ")), target));
    } else {
        ok(QStringLiteral("Kopie %1: %2 x %3 in %4")
                .arg(s.name)
                .arg(size.width())
                .arg(size.height())
                .arg(target));
    }
}

// Every imported picture selected in the gallery and exported in its original size ("Original")
// into a folder of the user's.
void GalleryExport(const QList<Source> &sources, RoadDialogs &dialogs)
{
    QList<int> ids;
    for (const Source &s : sources)
        if (s.row)
            ids << s.row->id;
    if (ids.isEmpty())
        return;
    QAction *all = action(F_Main, "A_ModeAllPics");
    QAction *galerie = action(F_Main, "A_Galerie");
    if (!F_GalerieGrid || !galerie || !galerie->isEnabled()) {
        fehler(QStringLiteral("Galerie: nicht verfügbar"));
        return;
    }
    if (all && all->isEnabled())
        all->trigger();
    settle(200);
    if (!F_GalerieGrid->isVisible())
        galerie->trigger();
    settle(300);
    F_GalerieGrid->SelectIds(ids);
    const QString folder = QDir::homePath() + QStringLiteral("/Galerie");
    const QString name = QStringLiteral("Erster Tag");
    bool asked = false;
    dialogs.modal[QStringLiteral("TF_ExportGalerie")] = [&](QDialog *d) {
        auto *dlg = static_cast<TF_ExportGalerie *>(d);
        asked = true;
        dlg->DE_Zieldirectory->setText(folder);
        dlg->E_Galeriename->setText(name);
        dlg->B_SizeOriginal->click();
        dlg->B_Save->click();
        return dlg->result();
    };
    const qsizetype firstMessage = dialogs.messages.size();
    const qsizetype firstWindow = dialogs.unexpectedWindows.size();
    if (QAction *exportAction = action(F_GalerieGrid, "A_ExportGalerie"))
        exportAction->trigger();
    settle(300);
    dialogs.modal.erase(QStringLiteral("TF_ExportGalerie"));
    const QString said = SaidSince(dialogs, firstMessage, firstWindow);
    if (!asked) {
        fehler(QStringLiteral("Galerie: der Exportdialog erscheint nicht (%1 Bilder markiert)")
                   .arg(F_GalerieGrid->SelectedIds().size()));
        return;
    }
    // Exported as originals, each file is the imported file byte for byte.
    const QDir target(folder + QLatin1Char('/') + name);
    QSet<QString> exported;
    for (const QFileInfo &f : target.entryInfoList(QDir::Files))
        exported << md5Of(f.absoluteFilePath());
    QStringList missing;
    for (const Source &s : sources)
        if (s.row && !exported.contains(s.md5))
            missing << s.name;
    if (!missing.isEmpty())
        fehler(QStringLiteral("Galerie: keine Kopie von %1 in %2%3")
                   .arg(missing.join(QStringLiteral(", ")), target.path(), said));
    else
        ok(QStringLiteral("Galerie: %1 Bilder exportiert nach %2")
                .arg(ids.size())
                .arg(target.path()));
    F_GalerieGrid->hide();
    settle(100);
}

// --- The two runs -------------------------------------------------------------------------------

// The second start: every row of the first day is still there.
int SecondStart(const QString &listFile)
{
    QFile list(listFile);
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fehler(QStringLiteral("Neustart: die Liste %1 fehlt").arg(listFile));
        return 1;
    }
    std::map<int, QString> expected;
    for (const QByteArray &entry : list.readAll().split('\n')) {
        const QList<QByteArray> fields = entry.split('\t');
        if (fields.size() == 2)
            expected[fields[0].toInt()] = QString::fromUtf8(fields[1]);
    }
    RoadDialogs dialogs;
    Program program(dialogs);
    if (!program.start()) {
        fehler(QStringLiteral("Neustart: keine Sitzung mit Katalog (%1)")
                   .arg(dialogs.messages.join(QStringLiteral("; "))));
        program.close();
        return 1;
    }
    QStringList missing;
    const QList<Row> rows = CatalogueRows();
    for (const auto &[id, name] : expected) {
        const bool there
            = std::any_of(rows.begin(), rows.end(), [id = id](const Row &r) { return r.id == id; });
        if (!there)
            missing << name;
    }
    if (missing.isEmpty())
        ok(QStringLiteral("Neustart: alle %1 Bilder noch im Katalog").arg(expected.size()));
    else
        fehler(QStringLiteral("Neustart: nicht mehr im Katalog: %1")
                   .arg(missing.join(QStringLiteral(", "))));
    program.close();
    return failures == 0 ? 0 : 1;
}

// What the program made in the working folder that belongs in the application data folder: a
// relative path setting read against the working folder.
QStringList StrayInWorkingFolder(const QStringList &before)
{
    QStringList stray;
    const QDir working = QDir::current();
    const QDir appdata(AppDataDir());
    if (working.canonicalPath() == appdata.canonicalPath())
        return stray;
    for (const QString &name :
        working.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!before.contains(name) && appdata.exists(name))
            stray << name;
    return stray;
}

int FirstDay(const QString &sourcesFolder)
{
    const QStringList workingBefore
        = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString appdata = AppDataDir();
    const QString catalogue = appdata + QStringLiteral("/Pixelhorst.gdb");
    if (!FirstStartAsRunScript())
        return 1;
    QList<Source> sources;
    for (const QFileInfo &info : QDir(sourcesFolder).entryInfoList(QDir::Files, QDir::Name))
        sources << Source { info.absoluteFilePath(), info.fileName(),
            md5Of(info.absoluteFilePath()), {} };
    if (sources.isEmpty()) {
        fehler(QStringLiteral("Quellen: keine Dateien in %1").arg(sourcesFolder));
        return 1;
    }

    RoadDialogs dialogs;
    auto *app = static_cast<Application *>(QCoreApplication::instance());
    {
        Program program(dialogs);
        if (!program.start()) {
            fehler(QStringLiteral("Anmeldung als SYSDBA: keine Sitzung mit Katalog (%1)")
                       .arg((dialogs.messages + app->errors).join(QStringLiteral("; "))));
            program.close();
            return 1;
        }
        const QString opened = DM->DB_Bild.databaseName();
        if (QFileInfo(opened).absoluteFilePath() != QFileInfo(catalogue).absoluteFilePath())
            fehler(
                QStringLiteral("Anmeldung als SYSDBA: Katalog %1 statt %2").arg(opened, catalogue));
        else
            ok(QStringLiteral("Anmeldung als SYSDBA: Katalog %1").arg(opened));
        const QString archive = appdata + QStringLiteral("/Archiv");
        if (QFileInfo(archive).isDir())
            ok(QStringLiteral("Archivordner %1 vorhanden").arg(archive));
        else
            fehler(QStringLiteral("Archivordner %1 fehlt nach dem ersten Start").arg(archive));

        ImportThroughDialog(sources, dialogs);
        ShownAfterImport(sources);
        if (QAction *all = action(F_Main, "A_ModeAllPics"); all && all->isEnabled())
            all->trigger();
        settle(300);
        for (const Source &s : sources) {
            if (!s.row)
                continue;
            ViewInFullSize(s, dialogs);
            ResampledCopy(s, dialogs);
        }
        GalleryExport(sources, dialogs);
        if (!dialogs.unexpectedWindows.isEmpty())
            note(QStringLiteral("Abgebrochene Fenster: ")
                + dialogs.unexpectedWindows.join(QStringLiteral(", ")));
        if (program.close())
            ok(QStringLiteral("Programm beendet"));
        else
            fehler(QStringLiteral("Programm beendet sich nicht"));
    }
    if (const QStringList stray = StrayInWorkingFolder(workingBefore); !stray.isEmpty())
        fehler(QStringLiteral("Arbeitsordner %1: das Programm legt dort %2 an")
                   .arg(QDir::currentPath(), stray.join(QStringLiteral(", "))));
    else
        ok(QStringLiteral("Arbeitsordner %1: nichts des Programms darin").arg(QDir::currentPath()));

    // The second start is a process of its own, as the user starts the program again.
    QTemporaryDir scratch;
    const QString listFile = scratch.filePath(QStringLiteral("zeilen.txt"));
    {
        QFile list(listFile);
        if (!list.open(QIODevice::WriteOnly | QIODevice::Text)) {
            fehler(QStringLiteral("Neustart: die Liste %1 kann nicht geschrieben werden")
                       .arg(listFile));
            return 1;
        }
        for (const Source &s : sources)
            if (s.row)
                list.write(QByteArray::number(s.row->id) + '\t' + s.name.toUtf8() + '\n');
    }
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(
        QCoreApplication::applicationFilePath(), { QStringLiteral("--neustart"), listFile });
    if (!second.waitForFinished(600000) || second.exitStatus() != QProcess::NormalExit)
        fehler(QStringLiteral("Neustart: das Programm endet nicht regulär"));
    else if (second.exitCode() != 0)
        ++failures; // its own lines say why
    return failures == 0 ? 0 : 1;
}

constexpr const char *kUsage = "Aufruf: first-day QUELLORDNER HOME\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool second = argc == 3 && QByteArray(argv[1]) == "--neustart";
    if (!second && argc != 3) {
        return UsageError(kUsage);
    }
    QString sources;
    if (!second) {
        sources = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
        const QString home = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
        if (!QFileInfo(sources).isDir()) {
            std::fprintf(stderr, "first-day: %s ist kein Ordner\n", qPrintable(sources));
            return 2;
        }
        QDir().mkpath(home);
        if (!QDir(home).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            std::fprintf(stderr,
                "first-day: %s ist nicht leer (ein neues Konto braucht ein leeres HOME)\n",
                qPrintable(home));
            return 2;
        }
        UseFreshAccount(home);
    }
    // The environment of the first run is inherited by the second.

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixelhorst"));
    if (!InstallGermanTexts(app))
        note(QStringLiteral("Qt's German translation (qtbase_de) was not found"));
    const CustomSkinRegistration skins;
    try {
        return second ? SecondStart(QString::fromLocal8Bit(argv[2])) : FirstDay(sources);
    } catch (const std::exception &e) {
        fehler(QStringLiteral("Ausnahme: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}
