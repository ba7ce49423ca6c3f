/*
 * Paints a group box itself instead of leaving it to the style. The background is filled first,
 * then the optional frame, the optional corner marks and the caption, so the caption lies on top.
 * Each setter stores its value and asks for a repaint; the two colour setters re-run the colour
 * rule first. captionRect() holds the caption's placement, so paintEvent and callers agree on it.
 */
#include "controls/tbackgroundgroupbox.h"

#include "controls/backgroundcolor.h"

#include <QFontMetrics>
#include <QPainter>

// The title font starts as the parent's font when there is a parent, otherwise as the box's own.
// The caption colour starts as the palette's window text colour.
TBackgroundGroupBox::TBackgroundGroupBox(QWidget *parent)
    : QGroupBox(parent)
    , m_titleFont(parent ? parent->font() : font())
    , m_titleFontColor(palette().color(QPalette::WindowText))
{
    setAutoFillBackground(true);
    applyColorRule();
}

void TBackgroundGroupBox::applyColorRule()
{
    // With the rule off nothing is applied and nothing is undone here, so a colour applied earlier
    // is left as it is.
    if (m_useBackgroundColor)
        ApplyBackgroundColor(this, m_colorChangeValue);
}

void TBackgroundGroupBox::setUseBackgroundColor(bool on)
{
    m_useBackgroundColor = on;
    applyColorRule();
    update();
}

void TBackgroundGroupBox::setColorChangeValue(int value)
{
    m_colorChangeValue = value;
    applyColorRule();
    update();
}

void TBackgroundGroupBox::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    update();
}

void TBackgroundGroupBox::setTitleFontColor(const QColor &color)
{
    m_titleFontColor = color;
    update();
}

void TBackgroundGroupBox::setTitleFontShadow(bool on)
{
    m_titleFontShadow = on;
    update();
}

void TBackgroundGroupBox::setTitelOffsetX(int x)
{
    m_titelOffsetX = x;
    update();
}

void TBackgroundGroupBox::setTitelOffsetY(int y)
{
    m_titelOffsetY = y;
    update();
}

void TBackgroundGroupBox::setDrawBorder(bool on)
{
    m_drawBorder = on;
    update();
}

void TBackgroundGroupBox::setDrawEgdes(bool on)
{
    m_drawEgdes = on;
    update();
}

void TBackgroundGroupBox::setEdgesLength(int length)
{
    m_edgesLength = length;
    update();
}

void TBackgroundGroupBox::setEdgesColor1(const QColor &color)
{
    m_edgesColor1 = color;
    update();
}

void TBackgroundGroupBox::setEdgesColor2(const QColor &color)
{
    m_edgesColor2 = color;
    update();
}

QRect TBackgroundGroupBox::captionRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics fm(m_titleFont);
    // The height is one text line of the title font, measured on a single digit, so it does not
    // depend on which characters the caption has.
    const int h = fm.size(Qt::TextSingleLine, QStringLiteral("0")).height();
    const int w = fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, title()).width();
    // Right to left, the offset counts from the right edge: a 200-pixel box, a 50-pixel caption
    // and offset 8 give x = 142.
    const int x = isRightToLeft() ? width() - w - m_titelOffsetX : m_titelOffsetX;
    // With corner marks on, the caption is placed 2 pixels lower than the offset alone would put
    // it.
    const int y = m_titelOffsetY + (m_drawEgdes ? 2 : 0);
    return QRect(x, y, w, h);
}

void TBackgroundGroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(backgroundRole()));

    // Frame and corner marks: lit colour on the top and left strokes, shaded colour on the
    // bottom and right ones.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (m_drawBorder) {
        painter.setPen(m_edgesColor1);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(m_edgesColor2);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
    if (m_drawEgdes && m_edgesLength > 0) {
        // Each mark covers m_edgesLength pixels including both end points: the default 10 gives n
        // = 9, a stroke from left to left + 9.
        const int n = m_edgesLength - 1;
        painter.setPen(m_edgesColor1);
        painter.drawLine(r.left(), r.top(), r.left() + n, r.top());
        painter.drawLine(r.left(), r.top(), r.left(), r.top() + n);
        painter.drawLine(r.right() - n, r.top(), r.right(), r.top());
        painter.drawLine(r.left(), r.bottom() - n, r.left(), r.bottom());
        painter.setPen(m_edgesColor2);
        painter.drawLine(r.right(), r.top(), r.right(), r.top() + n);
        painter.drawLine(r.left(), r.bottom(), r.left() + n, r.bottom());
        painter.drawLine(r.right() - n, r.bottom(), r.right(), r.bottom());
        painter.drawLine(r.right(), r.bottom() - n, r.right(), r.bottom());
    }

    const QRect caption = captionRect();
    if (caption.isNull())
        return;
    painter.setFont(m_titleFont);
    painter.setBrush(Qt::NoBrush);
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;
    // The white copy is drawn first and one pixel lower, so the caption in its own colour covers
    // all of it but its lower edge.
    if (m_titleFontShadow) {
        painter.setPen(Qt::white);
        painter.drawText(caption.translated(0, 1), flags, title());
    }
    painter.setPen(m_titleFontColor);
    painter.drawText(caption, flags, title());
}
