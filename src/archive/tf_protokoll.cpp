/*
 * Shows a backup's protocol; AddLine appends a line and rewrites the whole protocol file in the
 * ANSI code page with CRLF line ends.
 */
#include "tf_protokoll.h"

#include "platform/codepage.h"
#include "platform/paths/writefailure.h"

TF_Protokoll *F_Protokoll = nullptr;

TF_Protokoll::TF_Protokoll(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    connect(B_Schliessen, &QPushButton::clicked, this, &QDialog::close);
}

TF_Protokoll::~TF_Protokoll()
{
    if (F_Protokoll == this)
        F_Protokoll = nullptr;
}

int TF_Protokoll::AddLine(const QString &line)
{
    M_Protokoll->appendPlainText(line);
    QString text = M_Protokoll->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // The added CRLF ends the last line like the others.
    return paths::saveFileAtomically(
        Label1->text(), codepage::toAnsi(text + QStringLiteral("\r\n")));
}
