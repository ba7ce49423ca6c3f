#pragma once

#include <QFrame>

// A panel whose background is derived from the parent's colour; otherwise a normal panel.
class TBackgroundPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(bool UseBackgroundColor READ UseBackgroundColor WRITE setUseBackgroundColor)
    Q_PROPERTY(int ColorChangeValue READ ColorChangeValue WRITE setColorChangeValue)

public:
    explicit TBackgroundPanel(QWidget *parent = nullptr);

    bool UseBackgroundColor() const { return m_useBackgroundColor; }
    void setUseBackgroundColor(bool on);
    int ColorChangeValue() const { return m_colorChangeValue; }
    void setColorChangeValue(int value);

private:
    void applyColorRule();

    bool m_useBackgroundColor = false;
    int m_colorChangeValue = 0;
};
