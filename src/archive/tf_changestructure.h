#pragma once

#include "platform/paths/writefailure.h"
#include "ui_tf_changestructure.h"

#include <QDialog>

class QColor;
namespace db {
class Dataset;
}

// Re-distributes the whole archive into new date-named directories sized for another medium:
// moves every original, rewrites the pictures' rows, links the old directories' media to the new
// ones and marks the old directories as merged. "Pfad korrigieren" strips the archive root from
// the stored paths of all pictures.
class TF_ChangeStructure
    : public QDialog
    , public Ui::TF_ChangeStructure
{
    Q_OBJECT

public:
    explicit TF_ChangeStructure(QWidget *parent = nullptr);
    ~TF_ChangeStructure() override;

    void B_StartClick();
    void B_PfadKorrigierenClick();
    // Text goes to the program log after Code and, or Shown when given, into the protocol.
    void LogStep(int Level, const QString &Code, bool Error, const QString &Text,
        const QString &Shown = QString());
    void ColorLogLine(int Line, const QColor &Color);

    bool Running() const { return m_running; }

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    // Start and "Pfad korrigieren" are off while either runs.
    struct RunGuard
    {
        explicit RunGuard(TF_ChangeStructure *window);
        ~RunGuard();
        RunGuard(const RunGuard &) = delete;
        RunGuard &operator=(const RunGuard &) = delete;
        TF_ChangeStructure *w;
    };
    enum class Outcome { Finished, Refused, Stopped };
    Outcome redistribute(const QString &R, int M);
    // The new name; empty when the copy could not be made, with writeFailure set when the new
    // directory's folder could not take it.
    QString movePicture(db::Dataset &pictures, const QString &folder, const QString &oldName,
        const QString &N, const QString &Nrel, int newId, paths::WriteFailure &writeFailure);
    QString missingOriginal(
        const QString &R, const QList<int> &dirIds, const QStringList &directories);
    void stopForMissing(const QString &file);
    // A copy the new directory's folder could not take ends the run, told once by its cause.
    void stopForWriteFailure(const QString &file, const paths::WriteFailure &failure);
    bool m_running = false;
    bool m_finished = false;
};

extern TF_ChangeStructure *F_ChangeStructure;
