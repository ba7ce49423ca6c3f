/*
 * A frame whose background follows the colour rule: each of its two setters stores the value,
 * re-applies the rule and repaints.
 */
#include "controls/tbackgroundpanel.h"

#include "controls/backgroundcolor.h"

TBackgroundPanel::TBackgroundPanel(QWidget *parent)
    : QFrame(parent)
{
    applyColorRule();
}

void TBackgroundPanel::setUseBackgroundColor(bool on)
{
    m_useBackgroundColor = on;
    applyColorRule();
    update();
}

void TBackgroundPanel::setColorChangeValue(int value)
{
    m_colorChangeValue = value;
    applyColorRule();
    update();
}

void TBackgroundPanel::applyColorRule()
{
    if (m_useBackgroundColor)
        ApplyBackgroundColor(this, m_colorChangeValue);
}
