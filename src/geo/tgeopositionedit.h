#pragma once

#include "geo/coordinates.h"

#include <QLineEdit>

// An edit box holding one coordinate or altitude, shown in a chosen text form. The value follows
// the text: every change of the text (also one made by the program) is read back into the value,
// so after setting GeoCoordinate the value is the shown one, rounded to the format's precision.
class TGeoPositionEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(double GeoCoordinate READ GeoCoordinate WRITE SetGeoCoordinate)
    Q_PROPERTY(int GeoFormat READ geoFormatIndex WRITE setGeoFormatIndex)
    Q_PROPERTY(int GeoOrientation READ geoOrientationIndex WRITE setGeoOrientationIndex)
    Q_PROPERTY(QString GeoText MEMBER F_GeoText)
    Q_PROPERTY(bool CheckOnExit MEMBER F_CheckOnExit)

public:
    explicit TGeoPositionEdit(QWidget *parent = nullptr);

    double GeoCoordinate() const { return F_GeoCoordinate; }
    void SetGeoCoordinate(double value);
    TCoorFormat GeoFormat() const { return F_GeoFormat; }
    void SetGeoFormat(TCoorFormat format);
    TCoorOrientation GeoOrientation() const { return F_GeoOrientation; }
    void SetGeoOrientation(TCoorOrientation orientation);
    QString GeoText() const { return F_GeoText; }
    void SetGeoText(const QString &text) { F_GeoText = text; }
    bool CheckOnExit() const { return F_CheckOnExit; }
    void SetCheckOnExit(bool check) { F_CheckOnExit = check; }

    // The text forms; each also remembers its text as GeoText.
    QString CoorDec2StrDec(double coordinate);
    QString CoorDec2StrDeg(double coordinate);
    QString CoorDec2StrDms(double coordinate);
    QString CoorDec2StrAlt(double coordinate);
    // The parsers (with the control's orientation); unreadable text gives 0.
    double CoorDecStr2Dec(const QString &text) const;
    double CoorDegStr2Dec(const QString &text) const;
    double CoorDmsStr2Dec(const QString &text) const;
    double CoorAltStr2Dec(const QString &text) const;

Q_SIGNALS:
    // The control's change event, raised after the text was read into the value.
    void Changed();
    // The control's exit event, raised when the focus moves to another control of the window,
    // before the text is read back.
    void Exited();

protected:
    // Reads the text into the value (unless a format switch is in progress), then raises Changed.
    virtual void Change();
    // Exit handling: raises Exited, reads the text, and with CheckOnExit rejects the value 0.
    virtual void DoExit();
    // Whether a focus-out event means the focus moved to another control of the window (not a
    // switch to another window or an opened menu, which leave the edit as it is).
    static bool isExitReason(Qt::FocusReason reason);

    void focusOutEvent(QFocusEvent *event) override;

    double F_GeoCoordinate = 0;
    TCoorFormat F_GeoFormat = cf_dec;
    TCoorOrientation F_GeoOrientation = co_lat;
    QString F_GeoText;
    bool F_CheckOnExit = false;
    bool F_CalcNew = true;

private:
    void showValue();
    void readText();
    int geoFormatIndex() const { return F_GeoFormat; }
    void setGeoFormatIndex(int format) { SetGeoFormat(TCoorFormat(format)); }
    int geoOrientationIndex() const { return F_GeoOrientation; }
    void setGeoOrientationIndex(int orientation)
    {
        SetGeoOrientation(TCoorOrientation(orientation));
    }
};
