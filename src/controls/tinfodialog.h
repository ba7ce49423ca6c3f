#pragma once

#include "ui_tf_infodialog.h"

#include <QDialog>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// What the program knows about itself and the computer it runs on, as the information box
// shows it.
struct ProgramInfo
{
    QString fileName; // the program file's name
    int majorVersion = 0;
    int minorVersion = 0;
    QString fileVersion;
    QString companyName;
    QString fileDescription;
    QString legalCopyright;
    QString systemName;
    QString systemVersion;
    qint64 physicalMemoryBytes = 0;
    QString cpu;
    QString computerName;
    QString networkUserName;
};

ProgramInfo CurrentProgramInfo();
// Total physical memory in megabytes, rounded, followed by " MB".
QString MemoryText(qint64 bytes);

// The program information box "Programminformationen".
class TF_InfoDialog : public QDialog
{
    Q_OBJECT

public:
    // The box is filled when it is made: nothing it shows changes while the program runs.
    explicit TF_InfoDialog(QWidget *parent = nullptr);
    ~TF_InfoDialog() override;

    // Fills the labels from the given facts.
    void fill(const ProgramInfo &info);

    std::unique_ptr<Ui::TF_InfoDialog> ui;
};

// Shows the information box: each call makes a new box window; the windows live as long as this
// component (the main window's, which lives until the program ends).
class TInfoDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Versiontext READ Versiontext WRITE setVersiontext)

public:
    explicit TInfoDialog(QObject *parent = nullptr);
    ~TInfoDialog() override;

    QString Versiontext() const { return m_versiontext; }
    void setVersiontext(const QString &text) { m_versiontext = text; }

    // Shows a new box modally; true when it was closed with OK.
    bool show();

    // The box windows made so far, oldest first.
    const std::vector<std::unique_ptr<TF_InfoDialog>> &boxes() const { return m_boxes; }

private:
    QString m_versiontext;
    std::vector<std::unique_ptr<TF_InfoDialog>> m_boxes;
};
