/*
 * Implements the coordinate edit box: the value is rendered as text in the chosen format and
 * orientation and set into the box, and each change of the text, typed or set by the program, is
 * parsed back into the value before Changed is raised. SetGeoFormat turns that read-back off while
 * it re-renders, so a format switch leaves the stored value unrounded. Leaving for another control
 * of the same window raises Exited, reads the text again and, with CheckOnExit, refuses 0 by
 * keeping the focus in the box.
 */
#include "geo/tgeopositionedit.h"

#include "platform/dialogs/dialogs.h"

#include <QFocusEvent>

TGeoPositionEdit::TGeoPositionEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Goes through the virtual Change so a subclass sees every text change, including the setText
    // in showValue.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

void TGeoPositionEdit::SetGeoCoordinate(double value)
{
    F_GeoCoordinate = value;
    showValue();
}

void TGeoPositionEdit::SetGeoFormat(TCoorFormat format)
{
    F_GeoFormat = format;
    // Only the text changes: reading the new text back would round the value to the new format.
    F_CalcNew = false;
    // The guard sets F_CalcNew back to true when the scope ends, even if showValue throws, so
    // later edits are read back again.
    struct Restore
    {
        bool &flag;
        ~Restore() { flag = true; }
    } restore { F_CalcNew };
    showValue();
}

void TGeoPositionEdit::SetGeoOrientation(TCoorOrientation orientation)
{
    F_GeoOrientation = orientation;
    // An altitude orientation forces the altitude format; the text is not re-rendered here.
    if (orientation == co_alt)
        F_GeoFormat = cf_alt;
}

QString TGeoPositionEdit::CoorDec2StrDec(double coordinate)
{
    return F_GeoText = CoorDecToText(coordinate);
}

QString TGeoPositionEdit::CoorDec2StrDeg(double coordinate)
{
    return F_GeoText = CoorDegToText(coordinate, F_GeoOrientation);
}

QString TGeoPositionEdit::CoorDec2StrDms(double coordinate)
{
    return F_GeoText = CoorDmsToText(coordinate, F_GeoOrientation);
}

QString TGeoPositionEdit::CoorDec2StrAlt(double coordinate)
{
    return F_GeoText = CoorAltToText(coordinate);
}

double TGeoPositionEdit::CoorDecStr2Dec(const QString &text) const
{
    return CoorDecFromText(text, F_GeoOrientation);
}

double TGeoPositionEdit::CoorDegStr2Dec(const QString &text) const
{
    return CoorDegFromText(text, F_GeoOrientation);
}

double TGeoPositionEdit::CoorDmsStr2Dec(const QString &text) const
{
    return CoorDmsFromText(text, F_GeoOrientation);
}

double TGeoPositionEdit::CoorAltStr2Dec(const QString &text) const
{
    return CoorAltFromText(text);
}

void TGeoPositionEdit::showValue()
{
    F_GeoText = CoordinateToText(F_GeoCoordinate, F_GeoFormat, F_GeoOrientation);
    setText(F_GeoText);
}

void TGeoPositionEdit::readText()
{
    F_GeoCoordinate = CoordinateFromText(text(), F_GeoFormat, F_GeoOrientation);
}

void TGeoPositionEdit::Change()
{
    if (F_CalcNew)
        readText();
    Q_EMIT Changed();
}

void TGeoPositionEdit::DoExit()
{
    Q_EMIT Exited();
    readText();
    if (F_CheckOnExit && F_GeoCoordinate == 0) {
        dialogs::MessageDlg(QStringLiteral("Ungültiges Eingabeformat"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        setFocus(Qt::OtherFocusReason);
    }
}

bool TGeoPositionEdit::isExitReason(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

void TGeoPositionEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (isExitReason(event->reason()))
        DoExit();
}
