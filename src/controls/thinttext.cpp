#include "controls/thinttext.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Padding of the strip (left 5, top 1, right 5, bottom 5), the one-pixel line below the top
// padding, and the label's own margins (3 each, 5 on top).
constexpr int kLabelLeft = 5 + 3;
constexpr int kLabelTop = 1 + 1 + 5;
constexpr int kLabelRight = 5 + 3;
constexpr int kLabelBottom = 5 + 3;
constexpr int kAutoSizeExtra = 15;

bool hintsShown = true;

QString displayText(const QString &text)
{
    // Texts written for the other platform break their lines with CR LF.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

const QColor THintText::DefaultLineColor(197, 188, 163);
const QColor THintText::DefaultColor(245, 235, 211);

THintLabel::THintLabel(THintText *strip)
    : QLabel(strip)
{
    setObjectName(QStringLiteral("HintLabel"));
    setText(strip->objectName());
    setBuddy(strip);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    // The strip's colour shows through.
    setAutoFillBackground(false);
}

THintText::THintText(QWidget *parent)
    : QFrame(parent)
    , HintLabel(nullptr)
    , m_showIt(hintsShown)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, DefaultColor);
    setPalette(pal);
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(DefaultHeight);

    HintLabel = new THintLabel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLabelLeft, kLabelTop, kLabelRight, kLabelBottom);
    layout->setSpacing(0);
    layout->addWidget(HintLabel);

    if (!m_showIt)
        setVisible(false);
}

void THintText::setHintText(const QString &text)
{
    m_hintText = text;
    HintLabel->setText(displayText(text));
    if (m_autoSize)
        applyAutoSize();
}

int THintText::textHeight() const
{
    const QFontMetrics fm(HintLabel->font());
    const QStringList lines = displayText(HintLabel->text()).split(QLatin1Char('\n'));
    return int(lines.size()) * fm.height() + kAutoSizeExtra;
}

void THintText::applyAutoSize()
{
    const int h = textHeight();
    if (h == minimumHeight() && h == maximumHeight())
        return;
    const int old = minimumHeight();
    setFixedHeight(h);
    // A shown strip that grows or shrinks after its window was laid out takes its room from the
    // window, not from the controls above it.
    if (m_loaded && m_showIt)
        changeWindowHeight(h - old);
}

void THintText::setAutoSize(bool on)
{
    m_autoSize = on;
    if (on)
        applyAutoSize();
}

void THintText::setLineColor(const QColor &color)
{
    m_lineColor = color;
    update();
}

void THintText::setShowIt(bool show)
{
    if (show == m_showIt)
        return;
    m_showIt = show;
    setVisible(show);
    // While the form is still being built, the window's final height is not known yet: Loaded()
    // settles the state once.
    if (!m_loaded)
        return;
    if (show) {
        changeWindowHeight(minimumHeight());
        QWidget *p = parentWidget();
        if (p && !p->layout())
            setGeometry(0, p->height() - minimumHeight(), p->width(), minimumHeight());
    } else {
        changeWindowHeight(-minimumHeight());
    }
}

void THintText::Loaded()
{
    m_loaded = true;
    if (m_showIt && m_autoSize)
        applyAutoSize();
    if (!m_showIt)
        changeWindowHeight(-minimumHeight());
}

void THintText::changeWindowHeight(int delta)
{
    QWidget *w = window();
    if (w == this || delta == 0)
        return;
    // A window that was never given a size takes it from its layout when it is shown, which
    // already counts the strip only when it is visible.
    if (!w->isVisible() && !w->testAttribute(Qt::WA_Resized))
        return;
    // Let the layout forget the strip's old room first, or the window's minimum size would keep
    // it from shrinking.
    if (QWidget *p = parentWidget(); p && p->layout())
        p->layout()->invalidate();
    if (w->layout()) {
        w->layout()->invalidate();
        w->layout()->activate();
    }
    w->resize(w->width(), w->height() + delta);
}

bool THintText::event(QEvent *e)
{
    // The two messages are event types of our own, outside QEvent::Type's named values.
    const int type = e->type();
    if (type == QEvent::Polish) {
        if (!m_loaded)
            Loaded();
    } else if (type == ShowMessage) {
        setShowIt(true);
        return true;
    } else if (type == HideMessage) {
        setShowIt(false);
        return true;
    }
    return QFrame::event(e);
}

void THintText::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter painter(this);
    QPen pen(m_lineColor, 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawLine(5, 1, width() - 6, 1);
}

void THintText::ShowAllHints(bool show)
{
    hintsShown = show;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        // A strip may resize its window, which never adds or removes strips; still, guard the
        // list against windows that go away meanwhile.
        const auto strips = w->findChildren<THintText *>();
        for (const QPointer<THintText> strip : strips)
            if (strip)
                strip->setShowIt(show);
    }
}

bool THintText::AllHintsShown()
{
    return hintsShown;
}
