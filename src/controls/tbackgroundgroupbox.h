#pragma once

#include <QColor>
#include <QFont>
#include <QGroupBox>

// A group box that paints itself: its background derived from the parent's colour, its caption
// in a font of its own (optionally with a white shadow) at a chosen place, and no standard frame.
// Every setter stores the value and repaints; the two colour properties re-apply the colour rule.
class TBackgroundGroupBox : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(bool UseBackgroundColor READ UseBackgroundColor WRITE setUseBackgroundColor)
    Q_PROPERTY(int ColorChangeValue READ ColorChangeValue WRITE setColorChangeValue)
    Q_PROPERTY(QFont TitleFont READ TitleFont WRITE setTitleFont)
    Q_PROPERTY(QColor TitleFontColor READ TitleFontColor WRITE setTitleFontColor)
    Q_PROPERTY(bool TitleFontShadow READ TitleFontShadow WRITE setTitleFontShadow)
    Q_PROPERTY(int TitelOffsetX READ TitelOffsetX WRITE setTitelOffsetX)
    Q_PROPERTY(int TitelOffsetY READ TitelOffsetY WRITE setTitelOffsetY)
    Q_PROPERTY(bool DrawBorder READ DrawBorder WRITE setDrawBorder)
    Q_PROPERTY(bool DrawEgdes READ DrawEgdes WRITE setDrawEgdes)
    Q_PROPERTY(int EdgesLength READ EdgesLength WRITE setEdgesLength)
    Q_PROPERTY(QColor EdgesColor1 READ EdgesColor1 WRITE setEdgesColor1)
    Q_PROPERTY(QColor EdgesColor2 READ EdgesColor2 WRITE setEdgesColor2)

public:
    explicit TBackgroundGroupBox(QWidget *parent = nullptr);

    bool UseBackgroundColor() const { return m_useBackgroundColor; }
    void setUseBackgroundColor(bool on);
    int ColorChangeValue() const { return m_colorChangeValue; }
    void setColorChangeValue(int value);
    QFont TitleFont() const { return m_titleFont; }
    void setTitleFont(const QFont &font);
    // The caption's colour (part of the title font on the other platform).
    QColor TitleFontColor() const { return m_titleFontColor; }
    void setTitleFontColor(const QColor &color);
    bool TitleFontShadow() const { return m_titleFontShadow; }
    void setTitleFontShadow(bool on);
    int TitelOffsetX() const { return m_titelOffsetX; }
    void setTitelOffsetX(int x);
    int TitelOffsetY() const { return m_titelOffsetY; }
    void setTitelOffsetY(int y);
    bool DrawBorder() const { return m_drawBorder; }
    void setDrawBorder(bool on);
    bool DrawEgdes() const { return m_drawEgdes; }
    void setDrawEgdes(bool on);
    int EdgesLength() const { return m_edgesLength; }
    void setEdgesLength(int length);
    QColor EdgesColor1() const { return m_edgesColor1; }
    void setEdgesColor1(const QColor &color);
    QColor EdgesColor2() const { return m_edgesColor2; }
    void setEdgesColor2(const QColor &color);

    // Where the caption is drawn (empty when there is no caption).
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColorRule();

    bool m_useBackgroundColor = false;
    int m_colorChangeValue = 0;
    QFont m_titleFont;
    QColor m_titleFontColor;
    bool m_titleFontShadow = false;
    int m_titelOffsetX = 8;
    int m_titelOffsetY = 0;
    bool m_drawBorder = false;
    bool m_drawEgdes = false;
    int m_edgesLength = 10;
    QColor m_edgesColor1 = Qt::white;
    QColor m_edgesColor2 = Qt::gray;
};
