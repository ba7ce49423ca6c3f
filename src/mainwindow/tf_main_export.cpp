// Exports of the main window: single copies of an original or a preview, resampled copies,
// lists of pictures into a folder or to an FTP server, and the hand-over of pictures to the mail
// program. The catalogue and the picture lookup stay on this thread; the work on the pictures
// themselves (decoding, resampling, turning, IPTC, encryption, encoding) runs on all cores.
#include "mainwindow/tf_main.h"

#include "database/tdm.h"
#include "export/exportcopy.h"
#include "export/picturecrypt.h"
#include "export/tf_decrypt.h"
#include "export/tf_exportgalerie.h"
#include "export/tf_exportresample.h"
#include "export/tf_galeriegrid.h"
#include "export/tf_presseexport.h"
#include "importer/pictureimport.h"
#include "importer/tf_status.h"
#include "mainwindow/tf_persfolder.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ftp/ftpclient.h"
#include "platform/imaging/imaging.h"
#include "platform/mail/mailhandover.h"
#include "platform/paths/paths.h"
#include "platform/paths/writefailure.h"
#include "settings/settingpaths.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "viewer/tf_hires.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <memory>

namespace {

// Firebird takes at most 1,500 values in one IN list.
constexpr int kIdBatch = 1000;

QThreadPool &exportPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}

// Runs blocking work beside the event loop, so the status window stays responsive. An
// exception of the work is raised again here, as it was thrown.
template<typename F> auto runBeside(F &&work) -> decltype(work())
{
    using Result = decltype(work());
    std::exception_ptr raised;
    QFuture<Result> future = QtConcurrent::run(&exportPool(), [&raised, &work]() -> Result {
        try {
            return work();
        } catch (...) {
            raised = std::current_exception();
            return Result();
        }
    });
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Result result = future.result();
    if (raised)
        std::rethrow_exception(raised);
    return result;
}

template<typename T> void waitBeside(const QFuture<T> &future)
{
    while (!future.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!future.isFinished())
            QThread::msleep(2);
    }
}

QString fieldText(db::Dataset &ds, const char *name)
{
    const db::Field f = ds.findField(QString::fromLatin1(name));
    return f.isValid() ? f.asString() : QString();
}

int fieldInt(db::Dataset &ds, const char *name)
{
    const db::Field f = ds.findField(QString::fromLatin1(name));
    return f.isValid() && !f.isNull() ? f.asInteger() : 0;
}

// The element-to-IPTC mapping of the shared settings (owner "IPTC"), read once per export.
std::shared_ptr<const exportcopy::IptcMapping> readIptcMapping()
{
    auto mapping = std::make_shared<exportcopy::IptcMapping>();
    if (!DM || !DM->DB_Bild.connected())
        return mapping;
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select SF_NAME, SF_VALUE from SETUPFIELDS where upper(SF_USER) = 'IPTC'"));
    q.execQuery();
    while (!q.eof()) {
        const QString name = q.fieldByName(QStringLiteral("SF_NAME")).asString().toUpper();
        // The first row of a name wins, as the single-setting read finds it.
        if (!mapping->contains(name))
            mapping->insert(name, q.fieldByName(QStringLiteral("SF_VALUE")).asString());
        q.next();
    }
    q.close();
    return mapping;
}

// What became of writing one file of an export.
struct Written
{
    QString error; // German, empty when the file was written
    paths::WriteFailure failure; // set when the target's folder could not take the file
    bool ok() const { return error.isEmpty(); }
};

Written writeFailed(const QString &target, int error, qint64 needed)
{
    Written w;
    w.failure = paths::classifyWriteFailure(target, error, needed);
    w.error = w.failure.text();
    return w;
}

// Writes bytes as the file target, replacing it only once they are all written.
Written writeExportBytes(const QString &target, const QByteArray &bytes)
{
    if (const int error = paths::saveFileAtomically(target, bytes, false))
        return writeFailed(target, error, bytes.size());
    return {};
}

// Copies an original as the file target: first as "<name>.part", then renamed over the target,
// so a failed write never leaves a half file under the picture's name.
Written copyExportFile(const QString &original, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    bool sourceFailed = false;
    int error = paths::copyNewFile(original, part, &sourceFailed);
    if (error == 0
        && ::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData())
            != 0)
        error = errno;
    if (error != 0) {
        QFile::remove(part);
        if (sourceFailed) {
            Written w;
            w.error = QStringLiteral("Das Original kann nicht gelesen werden: ") + original
                + QStringLiteral(" (") + paths::systemErrorText(error) + QLatin1Char(')');
            return w;
        }
        return writeFailed(target, error, QFileInfo(original).size());
    }
    // A copy of a temporary file would keep its private mode.
    paths::applyUsualFileMode(target);
    return {};
}

// The host part may carry a port ("host:2121", "[::1]:2121"); an address in brackets is passed
// on without them (the client puts them back around any address with a ":").
ftp::Target ftpTargetOf(const QString &server, const QString &user, const QString &pw)
{
    ftp::Target t;
    t.host = server;
    t.user = user;
    t.password = pw;
    if (server.startsWith(QLatin1Char('['))) {
        const qsizetype close = server.indexOf(QLatin1Char(']'));
        t.host = server.mid(1, close - 1);
        bool ok = false;
        const int port = server.mid(close + 2).toInt(&ok);
        if (server.mid(close + 1, 1) == QLatin1String(":") && ok && port > 0 && port < 65536)
            t.port = quint16(port);
        return t;
    }
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && server.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const int port = server.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536) {
            t.host = server.left(colon);
            t.port = quint16(port);
        }
    }
    return t;
}

// The request of a job; an original the picture cache holds is not decoded again.
exportcopy::Request requestWithCache(const TBildExportItem &job)
{
    exportcopy::Request request = exportcopy::RequestOf(job);
    int type = 0;
    imaging::Image cached;
    if (CachedOriginal(job.Highres_FileName, cached, type))
        request.cached = cached;
    return request;
}

// One job of a run, from the lookup on this thread to the file sent.
struct Pending
{
    int Index = 0; // 1-based position in the list
    int BildID = 0;
    QString Target; // the name the file is sent under
    QString Original; // the original found, empty when the job failed before
    bool Resample = false;
    QString Error;
    QFuture<exportcopy::Result> Copy;
};

class StatusGuard
{
public:
    StatusGuard(const QString &title, int total)
    {
        if (F_Status)
            F_Status->Start(title, total, true);
    }
    ~StatusGuard()
    {
        if (F_Status)
            F_Status->hide();
    }
    // The user cancelled, or the run stopped itself (a write that failed).
    bool cancelled() const { return m_stopped || userCancelled(); }
    bool userCancelled() const { return F_Status && F_Status->CancelRequested.load(); }
    void stop() { m_stopped = true; }
    const std::atomic_bool *flag() const { return F_Status ? &F_Status->CancelRequested : nullptr; }
    void progress(int i, int total, const QString &action)
    {
        if (F_Status)
            F_Status->Progress(i, total, action);
    }

private:
    bool m_stopped = false;
};

// The shared steps of export and mail: the rows in batches of ids in job order, the lookup of
// each original, and the copies started on the pool as soon as a job is known.
class JobCollector
{
public:
    JobCollector(TF_Main &main, QList<TBildExportItem> &jobs, StatusGuard &status)
        : m_main(main)
        , m_jobs(jobs)
        , m_status(status)
    {
    }

    // Positions the batch query on each job in turn; fills pending in job order. onReady is
    // called (on this thread) whenever a job's pending entry is complete, so the caller can
    // send finished copies while later ones are still being made.
    void run(std::deque<Pending> &pending, const std::function<void()> &onStep,
        const std::function<bool(const TBildExportItem &)> &wantsCopy)
    {
        m_mapping = readIptcMapping();
        const int total = int(m_jobs.size());
        db::Dataset query(&DM->DB_Bild, &DM->T_Bild);
        db::Dataset *previousAPicture = DM->DS_APicture.dataset();
        struct Restore
        {
            db::Dataset *previous;
            db::Dataset &query;
            ~Restore()
            {
                if (DM) {
                    DM->DS_APicture.setDataset(previous);
                    if (query.active())
                        query.close();
                }
            }
        } restore { previousAPicture, query };

        for (int start = 0; start < total && !m_status.cancelled(); start += kIdBatch) {
            const int end = std::min(total, start + kIdBatch);
            QStringList ids;
            for (int i = start; i < end; ++i)
                ids << QLatin1Char('\'') + QString::number(m_jobs[i].BildID) + QLatin1Char('\'');
            if (query.active())
                query.close();
            query.setSelectSql({ QStringLiteral("select B_ID,B_DIR_ID,B_FILENAME,B_FILEPATH,"
                                                "B_ALTERNATIVEFILEPATH,B_ROTATION,B_XS_ID,cast "
                                                "(B_KEYWORDS as blob) B_KEYWORDS from bilder where "
                                                "B_ID in(")
                + ids.join(QStringLiteral(", ")) + QLatin1Char(')') });
            query.open();
            query.fetchAll();
            DM->DS_APicture.setDataset(&query);
            for (int i = start; i < end && !m_status.cancelled(); ++i) {
                TBildExportItem &job = m_jobs[i];
                Pending p;
                p.Index = i + 1;
                p.BildID = job.BildID;
                if (!query.locate(QStringLiteral("B_ID"), job.BildID)) {
                    p.Target = QStringLiteral("Bild ID ") + QString::number(job.BildID);
                    p.Error = QStringLiteral("nicht mehr im Katalog");
                    pending.push_back(std::move(p));
                    onStep();
                    continue;
                }
                const QString name = job.Dest_Filename.isEmpty()
                    ? fieldText(query, "B_FILENAME")
                    : job.Dest_Filename;
                m_status.progress(i + 1, total, name);
                QCoreApplication::processEvents();
                QString original;
                if (!m_main.APictureNameViaID(query, job.BildID, original)) {
                    p.Target = paths::safeFileName(name);
                    p.Error = QStringLiteral("Original nicht gefunden");
                    pending.push_back(std::move(p));
                    onStep();
                    continue;
                }
                p.Original = original;
                p.Resample = wantsCopy(job);
                if (p.Resample) {
                    job.Highres_FileName = original;
                    job.Rotation
                        = exportcopy::StoredTurnOf(query.findField(QStringLiteral("B_ROTATION")));
                    job.XML_Text = fieldText(query, "B_KEYWORDS");
                    job.XSD_ID = fieldInt(query, "B_XS_ID");
                    exportcopy::Request request = requestWithCache(job);
                    if (m_main.CheckXML(job.XML_Text, job.XSD_ID) && DM->IBDS_XSD.active()
                        && DM->IBDS_XSD.locate(QStringLiteral("XS_ID"), job.XSD_ID)) {
                        request.xmlText = job.XML_Text;
                        request.mapping = m_mapping;
                    }
                    p.Target = exportcopy::CopyFileName(paths::safeFileName(name), job.Crypt);
                    const std::atomic_bool *cancel = m_status.flag();
                    p.Copy = QtConcurrent::run(&exportPool(),
                        [request, cancel] { return exportcopy::Make(request, cancel); });
                } else {
                    p.Target = paths::safeFileName(name);
                }
                pending.push_back(std::move(p));
                onStep();
            }
        }
    }

private:
    TF_Main &m_main;
    QList<TBildExportItem> &m_jobs;
    StatusGuard &m_status;
    std::shared_ptr<const exportcopy::IptcMapping> m_mapping;
};

bool wantsExportCopy(const TBildExportItem &job)
{
    return job.Breite > 0 || job.Hoehe > 0;
}

// Distinct names within one run: a second job with the same target name gets "_1", "_2", …
QString uniqueInRun(const QString &name, QSet<QString> &used)
{
    QString candidate = name;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = 1; used.contains(candidate.toLower()); ++n)
        candidate = base + QLatin1Char('_') + QString::number(n)
            + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    used.insert(candidate.toLower());
    return candidate;
}

void logCopy(TF_Main &main, const exportcopy::Result &r, bool crypt)
{
    main.say(2,
        QStringLiteral("[M01 0146] Resample ") + QString::number(r.width) + QLatin1Char('*')
            + QString::number(r.height));
    if (r.iptcInjected)
        main.say(2, QStringLiteral("[M01 0147] Resample IPTC Inject"));
    if (crypt)
        main.say(2, QStringLiteral("[M01 0148] Resample Crypt"));
}

} // namespace

QString TF_Main::GetExportFileName(const QString &AfileName)
{
    return ::GetExportFileName(AfileName, [this](const QString &line) { say(2, line); });
}

bool TF_Main::ChangeFTPDir(const QString &Pfad)
{
    if (!FTP_Upload || !FTP_Upload->isConnected())
        return false;
    const QString folder = FTPDirComponents(Pfad).join(QLatin1Char('/'));
    try {
        runBeside([this, folder] {
            FTP_Upload->changeDir(folder);
            return true;
        });
        return true;
    } catch (const ftp::FtpError &e) {
        say(1, QStringLiteral("[W01 00xx] FTP: ") + e.logText());
        return false;
    }
}

bool TF_Main::ConnectFTPTarget(const QString &Pfad, QString &Serverpfad, QString &Reason)
{
    Reason.clear();
    Serverpfad.clear();
    // A target that names two hosts is asked about: the login goes to no host on a guess.
    const bool twoHosts = FTPTargetReadings(Pfad).size() > 1;
    const std::optional<FTPTargetReading> reading = ChooseFTPTargetReading(Pfad, this);
    if (!FTP_Upload)
        FTP_Upload = std::make_shared<ftp::FtpClient>();
    if (reading) {
        Serverpfad = reading->serverpfad;
        try {
            const ftp::Target target = ftpTargetOf(reading->server, reading->user, reading->pw);
            runBeside([this, target] {
                FTP_Upload->connect(target);
                return true;
            });
        } catch (const ftp::FtpError &e) {
            // The user reads the German text; the server's answer goes to the log.
            Reason = e.message();
            say(1, QStringLiteral("[W01 00xx] FTP: ") + e.logText());
        }
    } else if (twoHosts) {
        Reason = QStringLiteral("Das FTP-Ziel nennt den Server nicht eindeutig; es wurde keine "
                                "Verbindung aufgebaut und kein Kennwort gesendet.");
    } else {
        Reason = QStringLiteral("Das FTP-Ziel hat nicht die Form ftp://Benutzer:Kennwort@Server/Pfad");
    }
    if (!FTP_Upload->isConnected()) {
        say(0, QStringLiteral("[E01 0027] FTP-Verbindung fehlgeschlagen"));
        if (Reason.isEmpty())
            Reason = QStringLiteral("Der FTP-Server ist nicht erreichbar.");
        return false;
    }
    // The target as it was read, its password masked.
    say(1, QStringLiteral("[M01 0142] FTP Connect: ") + WithFTPPassword(Pfad, *reading, QStringLiteral("***")));
    return true;
}

bool TF_Main::UploadFTPFile(const QString &Local, const QString &Remote, QString &Reason)
{
    if (!FTP_Upload || !FTP_Upload->isConnected()) {
        Reason = QStringLiteral("Keine FTP-Verbindung.");
        return false;
    }
    try {
        runBeside([this, Local, Remote] {
            FTP_Upload->uploadViaPart(Local, Remote);
            return true;
        });
        return true;
    } catch (const ftp::FtpError &e) {
        Reason = e.message();
        say(1, QStringLiteral("[W01 00xx] FTP: ") + e.logText());
        return false;
    }
}

QString TF_Main::ResampleAPicture(const TBildExportItem &AExport, QString *Error)
{
    exportcopy::Request request = requestWithCache(AExport);
    if (CheckXML(AExport.XML_Text, AExport.XSD_ID) && DM && DM->IBDS_XSD.active()
        && DM->IBDS_XSD.locate(QStringLiteral("XS_ID"), AExport.XSD_ID)) {
        request.xmlText = AExport.XML_Text;
        request.mapping = readIptcMapping();
    }
    const exportcopy::Result r = runBeside([request] { return exportcopy::Make(request); });
    if (!r.ok) {
        if (Error)
            *Error = r.error;
        return {};
    }
    logCopy(*this, r, AExport.Crypt);
    const QString name = exportcopy::CopyFileName(
        paths::safeFileName(QFileInfo(AExport.Highres_FileName).fileName()), r.png);
    const QString copy = GetExportFileName(GetTempDirectory() + name);
    if (const Written written = writeExportBytes(copy, r.bytes); !written.ok()) {
        if (Error)
            *Error = QStringLiteral("Die Kopie kann nicht geschrieben werden: ") + copy
                + QLatin1Char('\n') + written.error;
        return {};
    }
    TempFileList << copy;
    return copy;
}

TF_Main::ExportOutcome TF_Main::ExportPictures(const QString &Pfad, QList<TBildExportItem> PictureList)
{
    ExportOutcome outcome;
    outcome.Jobs = int(PictureList.size());
    if (PictureList.isEmpty() || !DM || !DM->DB_Bild.connected()) {
        say(1, QStringLiteral("[M01 0145] Export beendet"));
        return outcome;
    }
    StatusGuard status(QStringLiteral("Export"), outcome.Jobs);

    const bool toFtp = IsFTPTarget(Pfad);
    QString folder;
    if (toFtp) {
        QString serverpfad, reason;
        if (!ConnectFTPTarget(Pfad, serverpfad, reason)) {
            dialogs::MessageDlg(QStringLiteral("Die FTP-Verbindung ist fehlgeschlagen.\n") + reason
                    + QStringLiteral("\nEs wurde nichts exportiert."),
                dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
            say(1, QStringLiteral("[M01 0145] Export beendet"));
            outcome.Failures << reason;
            return outcome;
        }
        if (!ChangeFTPDir(serverpfad)) {
            say(0, QStringLiteral("[E01 0028] FTP Verzeichniswechsel fehlgeschlagen"));
            FTP_Upload->disconnect();
            say(1, QStringLiteral("[M01 0143] FTP Disconnect"));
            dialogs::MessageDlg(QStringLiteral("Der FTP-Ordner \"") + serverpfad
                    + QStringLiteral("\" kann nicht angelegt oder geöffnet werden.\n"
                                     "Es wurde nichts exportiert."),
                dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
            say(1, QStringLiteral("[M01 0145] Export beendet"));
            outcome.Failures << QStringLiteral("FTP-Ordner");
            return outcome;
        }
    } else {
        folder = paths::withTrailingDelimiter(QDir::fromNativeSeparators(Pfad));
    }

    std::deque<Pending> pending;
    QSet<QString> usedNames;
    bool folderReady = false;
    // A write that failed ends the run: every further file would fail alike (a full disk). It
    // is told once, by its cause; the jobs after it are counted, not tried.
    paths::WriteFailure stopped;

    const auto send = [&](Pending &p) {
        if (stopped.failed()) {
            if (p.Resample && p.Error.isEmpty())
                waitBeside(p.Copy);
            return;
        }
        QString error = p.Error;
        // An upload's error names the file on the server itself.
        bool errorNamesTarget = false;
        exportcopy::Result copy;
        if (error.isEmpty() && p.Resample) {
            waitBeside(p.Copy);
            copy = p.Copy.result();
            if (!copy.ok)
                error = copy.error;
            else
                logCopy(*this, copy, copy.png);
        }
        const QString target = error.isEmpty() ? uniqueInRun(p.Target, usedNames) : p.Target;
        if (error.isEmpty() && toFtp) {
            QString local = p.Original;
            if (p.Resample) {
                local = GetExportFileName(GetTempDirectory() + target);
                const Written written = writeExportBytes(local, copy.bytes);
                error = written.error;
                stopped = written.failure;
            }
            if (error.isEmpty())
                errorNamesTarget = !UploadFTPFile(local, target, error);
            if (p.Resample)
                QFile::remove(local);
            if (error.isEmpty()) {
                say(1,
                    QStringLiteral("[M01 0140] Bild ID: ") + QString::number(p.BildID)
                        + QStringLiteral(" exportiert (FTP)"));
                outcome.Files << target;
            }
        } else if (error.isEmpty()) {
            if (!folderReady) {
                if (const int made = paths::makeFolders(folder)) {
                    stopped = paths::classifyWriteFailure(folder, made);
                    error = stopped.text();
                } else {
                    folderReady = true;
                }
            }
            if (folderReady) {
                const QString file = folder + target;
                const Written written = p.Resample ? writeExportBytes(file, copy.bytes)
                                                   : copyExportFile(p.Original, file);
                error = written.error;
                stopped = written.failure;
                if (written.ok()) {
                    say(1,
                        QStringLiteral("[M01 0141] Bild ID: ") + QString::number(p.BildID)
                            + QStringLiteral(" exportiert"));
                    outcome.Files << file;
                }
            }
        }
        if (error.isEmpty()) {
            ++outcome.Exported;
        } else {
            if (!stopped.failed())
                outcome.Failures << (errorNamesTarget ? error
                                                      : target + QStringLiteral(": ") + error);
            say(0,
                QStringLiteral("[W01 00xx] Bild ID: ") + QString::number(p.BildID)
                    + QStringLiteral(" nicht exportiert: ") + error);
        }
        if (stopped.failed())
            status.stop();
        status.progress(p.Index, outcome.Jobs, target);
    };
    const auto sendFinished = [&] {
        while (!pending.empty()) {
            Pending &front = pending.front();
            if (front.Resample && front.Error.isEmpty() && !front.Copy.isFinished())
                return;
            send(front);
            pending.pop_front();
        }
    };

    try {
        JobCollector collector(*this, PictureList, status);
        collector.run(pending, sendFinished, wantsExportCopy);
        while (!pending.empty()) {
            send(pending.front());
            pending.pop_front();
        }
    } catch (...) {
        for (Pending &p : pending)
            if (p.Resample)
                p.Copy.waitForFinished();
        if (toFtp && FTP_Upload->isConnected()) {
            FTP_Upload->disconnect();
            say(1, QStringLiteral("[M01 0143] FTP Disconnect"));
        }
        say(1, QStringLiteral("[M01 0145] Export beendet"));
        throw;
    }
    outcome.Cancelled = status.userCancelled();
    if (toFtp && FTP_Upload->isConnected()) {
        FTP_Upload->disconnect();
        say(1, QStringLiteral("[M01 0143] FTP Disconnect"));
    }
    if (stopped.failed()) {
        outcome.Failures.prepend(stopped.text());
        say(0, QStringLiteral("[W01 00xx] Export abgebrochen: ") + stopped.text());
    }
    say(1, QStringLiteral("[M01 0145] Export beendet"));

    const int notSent = outcome.Jobs - outcome.Exported;
    if (notSent > 0) {
        QStringList shown = outcome.Failures.mid(0, 20);
        if (outcome.Failures.size() > 20)
            shown << QStringLiteral("…");
        QString text = QString::number(notSent) + QStringLiteral(" von ")
            + QString::number(outcome.Jobs)
            + (notSent == 1 ? QStringLiteral(" Bildern wurde nicht exportiert")
                            : QStringLiteral(" Bildern wurden nicht exportiert"));
        text
            += outcome.Cancelled || stopped.failed() ? QStringLiteral(" (abgebrochen)") : QString();
        if (!shown.isEmpty())
            text += QStringLiteral(":\n") + shown.join(QLatin1Char('\n'));
        dialogs::MessageDlg(text, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    }
    return outcome;
}

namespace {

// Gives the attachments to the mail program; a failure is logged and told to the user.
bool handOverMail(TF_Main &main, const QStringList &files)
{
    mail::Message message;
    message.attachments = files;
    QString error;
    if (mail::HandOver(message, &error))
        return true;
    main.say(0, QStringLiteral("[E01 00xx] Mail-Übergabe fehlgeschlagen: ") + error);
    dialogs::MessageDlg(QStringLiteral("Das E-Mail-Programm konnte nicht gestartet werden."),
        dialogs::MsgType::Error, dialogs::Buttons::Ok, &main);
    return false;
}

} // namespace

TF_Main::ExportOutcome TF_Main::MailPictures(QList<TBildExportItem> PictureList)
{
    ExportOutcome outcome;
    outcome.Jobs = int(PictureList.size());
    if (PictureList.isEmpty() || !DM || !DM->DB_Bild.connected())
        return outcome;
    std::deque<Pending> pending;
    {
        StatusGuard status(QStringLiteral("Mail wird vorbereitet"), outcome.Jobs);
        try {
            JobCollector collector(*this, PictureList, status);
            // Mail sends an original for every size below 1 x 1.
            collector.run(pending, [] {},
                [](const TBildExportItem &job) { return job.Breite >= 1 || job.Hoehe > 0; });
        } catch (...) {
            for (Pending &p : pending)
                if (p.Resample)
                    p.Copy.waitForFinished();
            say(1, QStringLiteral("[M01 0145] Export beendet"));
            throw;
        }
        // A copy that cannot be written (the temporary folder's disk is full) is told once by
        // its cause; the copies after it would fail alike and are not written.
        paths::WriteFailure stopped;
        for (Pending &p : pending) {
            QString error = p.Error;
            if (error.isEmpty() && p.Resample) {
                waitBeside(p.Copy);
                const exportcopy::Result r = p.Copy.result();
                if (stopped.failed()) {
                    continue;
                } else if (!r.ok) {
                    error = r.error;
                } else {
                    logCopy(*this, r, r.png);
                    // The copies stay in the temporary folder while the mail program composes
                    // the message; they go when the program ends.
                    const QString copy = GetExportFileName(GetTempDirectory() + p.Target);
                    const Written written = writeExportBytes(copy, r.bytes);
                    if (written.ok()) {
                        TempFileList << copy;
                        outcome.Files << copy;
                    } else {
                        stopped = written.failure;
                        say(0,
                            QStringLiteral("[E01 00xx] Mail: Kopie nicht geschrieben: ")
                                + written.error);
                        outcome.Failures.prepend(written.error);
                        continue;
                    }
                }
            } else if (error.isEmpty()) {
                outcome.Files << p.Original;
            }
            if (error.isEmpty())
                ++outcome.Exported;
            else
                outcome.Failures << p.Target + QStringLiteral(": ") + error;
        }
        outcome.Cancelled = status.cancelled();
    }
    if (!outcome.Cancelled && !outcome.Files.isEmpty())
        handOverMail(*this, outcome.Files);
    say(1, QStringLiteral("[M01 0145] Export beendet"));
    const int notAttached = outcome.Jobs - outcome.Exported;
    if (notAttached > 0 && !outcome.Failures.isEmpty())
        dialogs::MessageDlg(QString::number(notAttached) + QStringLiteral(" von ")
                + QString::number(outcome.Jobs)
                + (notAttached == 1 ? QStringLiteral(" Bildern wurde nicht angehängt:\n")
                                    : QStringLiteral(" Bildern wurden nicht angehängt:\n"))
                + outcome.Failures.mid(0, 20).join(QLatin1Char('\n')),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    return outcome;
}

namespace {

// Where the export dialogs start: the export folder, or without one the place the user keeps
// his pictures (his home when he has no picture folder), never the root of the file system.
QString exportFolder()
{
    const QString folder = settings::settingPath(settings::PathSetting::Export);
    return folder.isEmpty() ? paths::userPicturesFolder() : folder;
}

db::Dataset *currentPictures()
{
    if (!DM || !DM->DS_AlleBilder.dataset() || !DM->DS_AlleBilder.dataset()->active()
        || DM->DS_AlleBilder.dataset()->isEmpty())
        return nullptr;
    return DM->DS_AlleBilder.dataset();
}

// A single copy that could not be written, told by its cause.
void tellNotWritten(TF_Main &main, const QString &chosen, const Written &written)
{
    main.say(0,
        QStringLiteral("[W01 00xx] Export nicht geschrieben: ") + chosen + QStringLiteral(" - ")
            + written.error);
    dialogs::MessageDlg(QStringLiteral("Die Datei kann nicht geschrieben werden: ") + chosen
            + QLatin1Char('\n') + written.error,
        dialogs::MsgType::Error, dialogs::Buttons::Ok, &main);
}

// The single original copy: replaces the file the user agreed to overwrite in the dialog.
void copyOriginalTo(TF_Main &main, const QString &original, const QString &chosen)
{
    if (const Written written = copyExportFile(original, chosen); !written.ok()) {
        tellNotWritten(main, chosen, written);
        return;
    }
    main.say(0, QStringLiteral("[M01 0004] HiRes exportiert: ") + original);
    main.say(2, QStringLiteral("[M01 0005] Export nach Zieldatei: ") + chosen);
}

} // namespace

void TF_Main::A_HiResExportExecute()
{
    if (!currentPictures())
        return;
    const QString proposed
        = paths::withTrailingDelimiter(exportFolder()) + ThisPictureNewFileName();
    const QString chosen = dialogs::DialogService::instance().saveFile(
        QStringLiteral("HiRes exportieren"), proposed, QStringLiteral("Alle Dateien (*)"), this);
    if (chosen.isEmpty())
        return;
    QString original;
    if (!ThisPictureName(original))
        return;
    copyOriginalTo(*this, original, chosen);
}

void TF_Main::Export_AssortedExecute()
{
    if (!DM || !DM->DS_AssortedPic.dataset() || !DM->DS_AssortedPic.dataset()->active()
        || DM->DS_AssortedPic.dataset()->isEmpty())
        return;
    db::Dataset &versions = *DM->DS_AssortedPic.dataset();
    QString original;
    // The version's file is looked for first; the dialog only comes when there is one, and it
    // proposes that file's own name.
    if (!APictureNameViaID(versions, versions.fieldByName(QStringLiteral("B_ID")).asInteger(), original))
        return;
    const QString proposed = paths::withTrailingDelimiter(exportFolder())
        + paths::safeFileName(QFileInfo(original).fileName());
    const QString chosen = dialogs::DialogService::instance().saveFile(
        QStringLiteral("Export"), proposed, QStringLiteral("Alle Dateien (*)"), this);
    if (chosen.isEmpty())
        return;
    copyOriginalTo(*this, original, chosen);
}

void TF_Main::A_LoResExportExecute()
{
    db::Dataset *pictures = currentPictures();
    if (!pictures)
        return;
    const QString proposed = paths::withTrailingDelimiter(exportFolder())
        + exportcopy::CopyFileName(ThisPictureNewFileName(), false);
    const QString chosen = dialogs::DialogService::instance().saveFile(
        QStringLiteral("LoRes exportieren"), proposed, QStringLiteral("JPEG (*.jpg)"), this);
    if (chosen.isEmpty())
        return;
    // The preview is stored as JPEG already: its bytes are the copy, without another loss.
    const QByteArray preview = pictures->fieldByName(QStringLiteral("B_LORES")).asBytes();
    if (preview.isEmpty()) {
        dialogs::MessageDlg(QStringLiteral("Das Bild hat kein Vorschaubild: ") + chosen,
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    if (const Written written = writeExportBytes(chosen, preview); !written.ok()) {
        tellNotWritten(*this, chosen, written);
        return;
    }
    say(0, QStringLiteral("[M01 0111] LoRes exportiert "));
    say(2, QStringLiteral("[M01 0112] LoRes Export nach Zieldatei: ") + chosen);
}

void TF_Main::ConnectExportActions()
{
    // Shows the personal folders, or hides them when they are up already.
    connect(A_Ans_PersFolders, &QAction::triggered, this,
        [this] { dialogs::ToggleWindow(F_PersFolder, this); });
    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_HiResExport, &TF_Main::A_HiResExportExecute);
    on(A_LoResExport, &TF_Main::A_LoResExportExecute);
    on(A_ExportResample, &TF_Main::A_ExportResampleExecute);
    on(A_ExportPress, &TF_Main::A_ExportPressExecute);
    on(A_MailTo, &TF_Main::A_MailToExecute);
    on(A_Decrypt, &TF_Main::A_DecryptExecute);
    // Without an open picture list there is nothing to export; the list switches these on.
    for (QAction *a : { A_HiResExport, A_LoResExport, A_ExportResample, A_ExportPress, A_MailTo,
             A_Decrypt, A_Galerie })
        a->setEnabled(false);
    // "Galerie" is checked while the gallery window is visible; the window sets the mark.
    A_Galerie->setCheckable(true);
    connect(A_Galerie, &QAction::triggered, this, [this] {
        if (!F_GalerieGrid)
            return;
        dialogs::ToggleWindow(F_GalerieGrid, this);
        A_Galerie->setChecked(F_GalerieGrid->isVisible());
    });
}

void TF_Main::A_ExportResampleExecute()
{
    db::Dataset *pictures = currentPictures();
    if (!pictures || !F_ExportResample)
        return;
    // Without an export folder the copy goes where the user keeps his pictures; a desktop
    // folder that the session does not have is never made for it.
    const QString folder = paths::withTrailingDelimiter(exportFolder());
    QString original;
    if (!ThisPictureName(original))
        return;
    // The picture's size as the copy will have it: turned by its stored rotation.
    imaging::Image header;
    int cachedType = 0;
    try {
        if (!CachedOriginal(original, header, cachedType))
            header = imaging::loadFile(original);
    } catch (const imaging::ImagingError &) {
        dialogs::MessageDlg(QStringLiteral("Das Bild kann nicht gelesen werden: ") + original,
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    const std::optional<int> rotation
        = exportcopy::StoredTurnOf(pictures->findField(QStringLiteral("B_ROTATION")));
    const bool sideways = exportcopy::CopyTurn(rotation, header.orientation()) % 180 == 90;
    const int w = sideways ? header.height() : header.width();
    const int h = sideways ? header.width() : header.height();

    TF_ExportResample &dlg = *F_ExportResample;
    dlg.SetCoupling(false);
    dlg.E_OrgWidth->setText(QString::number(w));
    dlg.E_OrgHeight->setText(QString::number(h));
    dlg.E_NewWidth->setText(QString::number(w));
    dlg.E_NewHeight->setText(QString::number(h));
    dlg.AspectRatio = h > 0 ? double(w) / double(h) : 1.0;
    dlg.E_FileName->setText(folder + exportcopy::CopyFileName(ThisPictureNewFileName(), false));
    dlg.SetCoupling(dlg.CB_KeepAspect->isChecked());
    if (dialogs::ExecModal(&dlg) != QDialog::Accepted)
        return;

    TBildExportItem job;
    job.BildID = pictures->fieldByName(QStringLiteral("B_ID")).asInteger();
    job.Breite = dlg.NewWidth();
    job.Hoehe = dlg.NewHeight();
    job.KeepAspect = dlg.CB_KeepAspect->isChecked();
    job.Rotation = rotation;
    job.Crypt = dlg.Encrypt();
    job.Password = dlg.E_Passwort->text();
    job.JPGCompression = dlg.E_JPEGQuality->value();
    const QFileInfo chosen(dlg.E_FileName->text().trimmed());
    job.Dest_Filename = chosen.fileName();
    ExportPictures(paths::withTrailingDelimiter(chosen.absolutePath()), { job });
}

void TF_Main::A_ExportPressExecute()
{
    db::Dataset *pictures = currentPictures();
    if (!pictures || !F_PresseExport || DatasetMode == 0
        || pictures->fieldByName(QStringLiteral("B_DATEITYP")).asInteger() == 1)
        return;
    QString original;
    if (!ThisPictureName(original)) {
        say(2, QStringLiteral("[W01 0008] Bild nicht gefunden: für Presse Export: ")
                + (original.isEmpty() ? fieldText(*pictures, "B_FILENAME") : original));
        return;
    }
    // The window works on a private copy, so the original stays untouched and unlocked; the
    // copy goes on every way out.
    const QString copy = paths::uniqueTempFile(QFileInfo(original).fileName());
    struct RemoveCopy
    {
        QString path;
        ~RemoveCopy() { QFile::remove(path); }
    } removeCopy { copy };
    QFile::remove(copy);
    bool sourceFailed = false;
    if (const int error = paths::copyNewFile(original, copy, &sourceFailed)) {
        const QString cause = sourceFailed
            ? paths::systemErrorText(error)
            : paths::classifyWriteFailure(copy, error, QFileInfo(original).size()).text();
        say(0,
            QStringLiteral("[W01 0008] Presse Export: Original nicht kopiert: ") + original
                + QStringLiteral(" - ") + cause);
        dialogs::MessageDlg(
            QStringLiteral("Das Original kann nicht in den temporären Ordner kopiert werden: ")
                + original + QLatin1Char('\n') + cause,
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    F_PresseExport->LoadHiRes(copy);
    dialogs::ExecModal(F_PresseExport);
    say(2, QStringLiteral("[M01 0133] Bild gefunden: für Presse Export: ") + original);
}

void TF_Main::A_MailToExecute()
{
    db::Dataset *pictures = currentPictures();
    if (!pictures || !F_ExportGalerie)
        return;
    TF_ExportGalerie &dlg = *F_ExportGalerie;
    dlg.Prepare(QStringLiteral("1 Bild per Mail versenden"), QStringLiteral("Senden"), false);
    if (dialogs::ExecModal(&dlg) != QDialog::Accepted)
        return;
    QString original;
    if (!ThisPictureName(original))
        return;
    QString attachment = original;
    if (dlg.Breite >= 1 || dlg.Hoehe > 0) {
        TBildExportItem job = dlg.JobFor(pictures->fieldByName(QStringLiteral("B_ID")).asInteger());
        job.Highres_FileName = original;
        job.Rotation = exportcopy::StoredTurnOf(pictures->findField(QStringLiteral("B_ROTATION")));
        job.XML_Text = pictures->fieldByName(QStringLiteral("B_KEYWORDS")).asString();
        job.XSD_ID = pictures->fieldByName(QStringLiteral("B_XS_ID")).asInteger();
        QString error;
        attachment = ResampleAPicture(job, &error);
        if (attachment.isEmpty()) {
            dialogs::MessageDlg(QStringLiteral("Die Kopie kann nicht erstellt werden: ") + error,
                dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
            return;
        }
    }
    handOverMail(*this, { attachment });
}

bool TF_Main::DecryptIntoArchive(db::Dataset &Row, const QString &Original, const QImage &Decrypted)
{
    const QFileInfo info(Original);
    const QString folder = paths::withTrailingDelimiter(info.absolutePath());
    const QString target = GetExportFileName(folder + info.completeBaseName() + QStringLiteral(".jpg"));
    const auto failed = [this](const QString &reason) {
        say(0, QStringLiteral("[E01 00xx] Entschlüsseln fehlgeschlagen: ") + reason);
        dialogs::MessageDlg(QStringLiteral("Das entschlüsselte Bild kann nicht gespeichert werden: ")
                + reason,
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return false;
    };
    QByteArray jpeg;
    QByteArray preview;
    try {
        jpeg = imaging::Image::fromQImage(Decrypted).toJpeg(90);
        ::Resample2Defaults(jpeg, preview, 0);
    } catch (const imaging::ImagingError &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    // Written under a temporary name in the same folder, then renamed: a rename never replaces
    // a file that appeared meanwhile, and a failure leaves no half file under the name.
    QTemporaryFile part(folder + QStringLiteral(".pixelhorst-XXXXXX.part"));
    // The file keeps its error number to itself: the folder tells the cause.
    const auto notWritten = [&] {
        return failed(target + QStringLiteral(" - ")
            + paths::classifyWriteFailure(folder, 0, jpeg.size()).text());
    };
    if (!part.open() || part.write(jpeg) != jpeg.size() || !part.flush())
        return notWritten();
    part.close();
    if (!QFile::rename(part.fileName(), target))
        return failed(target);
    part.setAutoRemove(false);
    // The temporary file was private; in the archive the picture is for every user of it.
    paths::applyUsualFileMode(target);
    try {
        Row.edit();
        Row.fieldByName(QStringLiteral("B_FILENAME")).setString(QFileInfo(target).fileName());
        if (!preview.isEmpty())
            Row.fieldByName(QStringLiteral("B_LORES")).setBytes(preview);
        Row.post();
        if (DM)
            DM->T_Bild.commitRetaining();
    } catch (const std::exception &e) {
        if (Row.state() == db::Dataset::Edit)
            Row.cancel();
        QFile::remove(target);
        return failed(QString::fromUtf8(e.what()));
    }
    say(1, QStringLiteral("[M01 00xx] Bild entschlüsselt gespeichert: ") + target);
    return true;
}

QString TF_Main::DecryptCurrentPicture()
{
    db::Dataset *pictures = currentPictures();
    if (!pictures || !F_Decrypt)
        return {};
    QString original;
    if (!ThisPictureName(original))
        return {};
    if (!picturecrypt::IsEncryptedPng(original)) {
        dialogs::MessageDlg(picturecrypt::NotEncryptedText(), dialogs::MsgType::Information,
            dialogs::Buttons::Ok, this);
        return {};
    }
    F_Decrypt->SetSource(original);
    if (dialogs::ExecModal(F_Decrypt) != QDialog::Accepted || F_Decrypt->Decrypted().isNull())
        return {};
    if (!DecryptIntoArchive(*pictures, original, F_Decrypt->Decrypted()))
        return {};
    return QFileInfo(original).absolutePath() + QLatin1Char('/')
        + pictures->fieldByName(QStringLiteral("B_FILENAME")).asString();
}

void TF_Main::A_DecryptExecute()
{
    DecryptCurrentPicture();
}
