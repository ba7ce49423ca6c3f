#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QWidget>

class QTimer;

// A picture view for large pictures: black background, no scroll bars, the picture fitted to the
// window or shown at a zoom in percent of its full size, the mouse wheel zooming at the pointer,
// and the mouse either selecting a rectangle or moving the picture.
//
// The view may show a smaller copy of the picture (decoded at the window's size) while it knows
// the picture's full size: zoom and selection always count in full-size pixels, and when a zoom
// needs more detail than the copy has, fullResolutionWanted() asks its owner for the full picture
// (setFullResolution), which then replaces the copy without any other change.
class TImageView : public QWidget
{
    Q_OBJECT

public:
    enum class MouseMode { Select, Scroll };

    explicit TImageView(QWidget *parent = nullptr);

    // A new picture: shown is what is painted, fullSize the size of the full picture (an empty
    // size takes the size of shown). Clears the selection, fits the picture when fitting is on
    // and reports imageChanged() unless image-change reports are off.
    void setPicture(const QImage &shown, QSize fullSize = QSize());
    // The full picture of the one shown (same proportions); nothing else changes.
    void setFullResolution(const QImage &full);
    // One frame of a running video: painted fitted like a picture, without an image-change
    // report.
    void setVideoFrame(const QImage &frame);
    void clear();
    bool isEmpty() const { return m_shown.isNull(); }

    // What is painted (a copy at the window's size or the full picture).
    const QImage &shownImage() const { return m_shown; }
    bool hasFullResolution() const;
    QSize pictureSize() const { return m_fullSize; }
    // The shown picture needs the full one for the current zoom.
    bool needsFullResolution() const;

    // Turns the picture (copy and full size) counter-clockwise by a multiple of 90 degrees.
    void rotate(int degrees);

    // Fitting to the window: on, a new picture and every resize fit it again.
    void setFit(bool fit);
    bool fit() const { return m_fit; }
    // Fits the picture once (fitting stays as it is).
    void fitOnce();
    // Zoom in percent of the full size.
    double zoom() const;
    void setZoom(double percent);
    // Zoom keeping the picture point under the widget position where it is.
    void zoomAt(double percent, QPointF widgetPos);
    // Smooth (linear) resampling while zooming; off paints the nearest pixels.
    void setSmoothZoom(bool smooth);
    bool smoothZoom() const { return m_smooth; }

    void setMouseMode(MouseMode mode);
    MouseMode mouseMode() const { return m_mouseMode; }

    // The selection in full-size pixels of the picture as shown; empty when none.
    bool hasSelection() const { return !m_selection.isEmpty(); }
    QRect selection() const { return m_selection; }
    void setSelection(const QRect &pictureRect);
    void clearSelection();

    // Where the picture lies in the widget.
    QRect pictureRect() const;
    // The full-size picture point below a widget position.
    QPointF toPicture(QPointF widgetPos) const;

    // The image-change report (what the owner runs for each new picture) can be switched off for
    // a while, as a handler is detached from its event.
    void setImageChangeEnabled(bool enabled) { m_imageChangeEnabled = enabled; }
    bool imageChangeEnabled() const { return m_imageChangeEnabled; }

    QSize sizeHint() const override { return { 640, 480 }; }

Q_SIGNALS:
    void imageChanged();
    // Zoom, position or size of the view changed.
    void viewChanged();
    void selectionChanged(bool hasSelection);
    void fullResolutionWanted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double fitScale() const;
    void setScale(double scale, QPointF anchorWidget);
    void clampOffset();
    void changed();
    int edgesAt(QPointF widgetPos) const;
    QRectF selectionOnWidget() const;

    QImage m_shown;
    QImage m_full; // set when the full picture is held besides a smaller copy
    QSize m_fullSize;
    bool m_fit = true;
    double m_scale = 1.0; // widget pixels per full-size pixel
    QPointF m_offset; // widget position of the picture's top-left corner when larger than the view
    bool m_smooth = false;
    MouseMode m_mouseMode = MouseMode::Select;
    QRect m_selection;
    // What a press in select mode grabbed: the edges of the selection it moves (a move of the
    // whole selection moves all four), none when it starts a new selection.
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8, Whole = 15 };
    int m_grab = 0;
    QRect m_grabStart;
    int m_dashOffset = 0;
    QTimer *m_ants = nullptr;
    bool m_pressed = false;
    QPointF m_pressPicture;
    QPoint m_lastMouse;
    bool m_imageChangeEnabled = true;
};
