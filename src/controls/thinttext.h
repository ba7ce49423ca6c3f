#pragma once

#include <QColor>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QString>

class THintText;

// The text part of a hint strip; it fills the strip and hands the focus to it.
class THintLabel : public QLabel
{
    Q_OBJECT

public:
    explicit THintLabel(THintText *strip);
};

// A coloured explanation strip at the bottom of a window, with a dotted line on top. The user can
// hide every strip of the program at once; hiding or showing a strip makes its window shorter or
// taller by the strip's height, so the rest of the window's layout stays as it was.
//
// The strip's height is a fixed height (minimumSize/maximumSize in a form, or setFixedHeight);
// with AutoSize it follows the text.
class THintText : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString HintText READ HintText WRITE setHintText)
    Q_PROPERTY(bool ShowIt READ ShowIt WRITE setShowIt)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(QColor LineColor READ LineColor WRITE setLineColor)

public:
    // Messages other code may post or send to a strip: show it or hide it.
    static constexpr QEvent::Type ShowMessage = static_cast<QEvent::Type>(QEvent::User + 1);
    static constexpr QEvent::Type HideMessage = static_cast<QEvent::Type>(QEvent::User + 2);

    static constexpr int DefaultHeight = 41;
    static const QColor DefaultLineColor; // red 197, green 188, blue 163
    static const QColor DefaultColor; // red 245, green 235, blue 211

    explicit THintText(QWidget *parent = nullptr);

    QString HintText() const { return m_hintText; }
    void setHintText(const QString &text);
    bool ShowIt() const { return m_showIt; }
    void setShowIt(bool show);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    QColor LineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);

    // The height the text needs: its lines (broken only where the text breaks them) in the
    // label's font, plus the room around the label.
    int textHeight() const;

    THintLabel *HintLabel;

    // The program-wide switch: sets ShowIt of every strip of every open window. Strips made
    // later start in the same state. The main window's "Hinweise anzeigen" action drives it.
    static void ShowAllHints(bool show);
    static bool AllHintsShown();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Runs once, when the window holding the strip is about to be shown for the first time,
    // after its form has set every property.
    void Loaded();
    void changeWindowHeight(int delta);
    void applyAutoSize();

    QString m_hintText;
    bool m_showIt = true;
    bool m_autoSize = false;
    bool m_loaded = false;
    QColor m_lineColor = DefaultLineColor;
};
