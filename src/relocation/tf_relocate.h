#pragma once

#include "platform/db/services.h"
#include "relocation/relocationengine.h"
#include "ui_tf_relocate.h"

#include <QDialog>
#include <QString>

#include <memory>

class QHideEvent;
class QShowEvent;
class QTimer;

// "Archiv Umzug": moves the whole installation (catalogue and archive tree) to another computer.
// One computer sends, the other receives; they pair through a code the sender shows and the
// receiver types, then advance step by step. The window shows the steps; the work is done by
// the sender and receiver of relocationengine.h.
class TF_Relocate
    : public QDialog
    , public Ui::TF_Relocate
{
    Q_OBJECT

public:
    explicit TF_Relocate(QWidget *parent = nullptr);
    ~TF_Relocate() override;

    void FormCreate();
    void FormShow();
    void B_SendClick();
    void B_RecieveClick();
    // Takes the received data over (on the receiver, once everything arrived and was checked):
    // as the current configuration (option 0) or as an additional one (option 1).
    void PrepareKomplete();
    // The received data was not taken over: names it with its size and removes it when the user
    // wants that.
    void OfferRemoval();

    // The chosen take-over: 0 now, 1 as an additional configuration.
    int SetupOption() const;
    void setSetupOption(int option);

    // The network the next run uses (tests run both ends on the loopback address).
    relocation::NetworkSettings Network;

    // --- State of the run, as the steps leave it ---
    int SendState = 0;
    int RecieveState = 0;
    QString FTPTargetRootDir;
    QString FTPLastRecievedFile;
    db::Service::Protocol DaBaProtocol = db::Service::Local;
    QString DaBaServerName;
    QString DaBaDBPath;
    QString NewDBName;
    QString NewDBPath;
    QString NewArchivePath;
    QString RecieveIP;
    QString SendIP;
    QString Local_IP;
    QString TimeStamp;
    int waittime = 0;
    int count = 0;
    int AnzBilder = 0;
    // The broadcast and watchdog timers of the running end (null without a run).
    QTimer *T_Senden = nullptr;
    QTimer *T_Wait = nullptr;

    relocation::RelocationSender *relocationSender() const { return m_sender.get(); }
    relocation::RelocationReceiver *relocationReceiver() const { return m_receiver.get(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void connectPeer(relocation::RelocationPeer *peer);
    void setStep(const QString &label, relocation::StepLook look, const QString &caption);
    void syncFields();
    void ended(int state);
    // Ends a run of either end that is still going on (the partner is told).
    void stopRuns();
    void setButtonChecked(QPushButton *button, bool checked);
    // A relocation needs the setup right of the session's user.
    bool setupAllowed() const;
    // Without the right: the refusal, and the button goes up again.
    bool refusedWithoutRight(QPushButton *button);
    void addLine(const QString &text);
    void addLines(const QStringList &lines);
    // Saves the settings the take-over replaces (the key "Orignal_" + TimeStamp, or in INI mode
    // the file SavedIniSettingsFile); false, with the failure in the protocol, when they could
    // not be saved and nothing may be overwritten.
    bool keepPreviousSettings(const QString &database);

    std::unique_ptr<relocation::RelocationSender> m_sender;
    std::unique_ptr<relocation::RelocationReceiver> m_receiver;
};

extern TF_Relocate *F_Relocate;

// The received catalogue (connection string Database) and archive root stored as the additional
// configuration "Neu_" + TimeStamp, a copy of the machine settings with those two values; the
// running session is left alone. Returns the lines for the protocol list; ok tells whether the
// configuration was stored. INI mode has no named configurations: nothing is written there.
QStringList AddRelocatedConfiguration(const QString &TimeStamp, const QString &Database,
    const QString &ArchivePath, bool *ok = nullptr);

// Where a take-over in INI mode keeps the settings it replaces: "Orignal_" + TimeStamp + ".ini"
// beside the settings file (loadable with the switch "-ini").
QString SavedIniSettingsFile(const QString &TimeStamp);
