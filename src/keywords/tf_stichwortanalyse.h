#pragma once

#include <QWidget>

#include <memory>

class QObject;
class QProgressDialog;

// The keyword analysis. For now it carries the full rebuild of the keyword index, which the
// schema update and the database window run; it needs the object, not the window shown.
class TF_StichwortAnalyse : public QWidget
{
    Q_OBJECT

public:
    explicit TF_StichwortAnalyse(QWidget *parent = nullptr);
    ~TF_StichwortAnalyse() override;

    // Rebuilds the index entries of every picture and removes words no picture uses.
    void Analyse(QObject *Sender);

    // The type-ahead prefix of the word list.
    QString alphapos;

private:
    std::unique_ptr<QProgressDialog> ProgressDialog1;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_StichwortAnalyse *F_StichwortAnalyse;
