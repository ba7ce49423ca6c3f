#pragma once

#include "ui_tf_decrypt.h"

#include <QDialog>
#include <QImage>

// Decrypts a picture copy that an export encrypted with a password. The encrypted file itself is
// read (never a picture as some window shows it), so a changed file or a wrong password is
// recognised instead of giving noise.
class TF_Decrypt
    : public QDialog
    , public Ui::TF_Decrypt
{
    Q_OBJECT

public:
    explicit TF_Decrypt(QWidget *parent = nullptr);
    ~TF_Decrypt() override;

    // The encrypted file; the caller sets it before showing (I_Org shows it).
    void SetSource(const QString &FileName);
    QString Source() const { return m_source; }
    // The decrypted picture; null until "Entschlüsseln" succeeded.
    const QImage &Decrypted() const { return m_decrypted; }

    // "Entschlüsseln": true when the picture could be decrypted; otherwise a German message.
    bool B_DecryptClick();
    void B_SaveACopyClick();
    // "entschlüsselt speichern": decrypts first and closes with OK only on success.
    void B_OKClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_source;
    QImage m_decrypted;
};

extern TF_Decrypt *F_Decrypt;
