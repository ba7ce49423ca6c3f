/*
 * Paints a picture, or a smaller copy of it, scaled by m_scale widget pixels per full-size pixel:
 * centred on each axis where it fits the widget, placed at m_offset where it does not. Each change
 * of picture, scale or offset recomputes the fit scale when fitting is on, clamps the offset,
 * repaints and calls changed(), which reports viewChanged() and asks for the full picture once the
 * copy is too coarse for the zoom. The selection is kept in full-size pixels and mapped to the
 * widget through pictureRect(). In select mode a press uses edgesAt() to decide which edges the
 * drag moves. A timer moves the selection's dashed border while a selection exists.
 */
#include "viewer/timageview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Bounds that setScale() clamps to: 1 % to 3200 %.
constexpr double MinScale = 0.01;
constexpr double MaxScale = 32.0;
// Each wheel notch multiplies the zoom by this; two notches give 1.5625, that is 156.25 %.
constexpr double WheelStep = 1.25;

QImage turned(const QImage &image, int degrees)
{
    if (image.isNull() || degrees % 360 == 0)
        return image;
    // Counter-clockwise on the screen is a negative angle for QTransform.
    return image.transformed(QTransform().rotate(-degrees));
}

} // namespace

TImageView::TImageView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    // paintEvent() fills the whole widget black first, so Qt need not erase it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    // The selection's border runs ("marching ants") while there is one; the timer stops itself
    // when the selection is gone.
    m_ants = new QTimer(this);
    m_ants->setInterval(120);
    connect(m_ants, &QTimer::timeout, this, [this] {
        if (m_selection.isEmpty()) {
            m_ants->stop();
            return;
        }
        // The cycle of 8 equals the dash pattern's length (4 on, 4 off), so the border's motion
        // repeats without a jump.
        m_dashOffset = (m_dashOffset + 1) % 8;
        update();
    });
}

void TImageView::setPicture(const QImage &shown, QSize fullSize)
{
    m_shown = shown;
    m_full = QImage();
    m_fullSize = fullSize.isEmpty() ? shown.size() : fullSize;
    m_selection = QRect();
    m_offset = QPointF();
    // A non-positive scale is replaced even when fitting is off, because pictureRect() and
    // toPicture() need a positive one.
    if (m_fit || m_scale <= 0)
        m_scale = fitScale();
    clampOffset();
    update();
    Q_EMIT selectionChanged(false);
    if (m_imageChangeEnabled)
        Q_EMIT imageChanged();
    // Runs last, after the scale and offset are settled, so that needsFullResolution() judges the
    // new picture at its final zoom.
    changed();
}

void TImageView::setFullResolution(const QImage &full)
{
    if (full.isNull() || m_shown.isNull())
        return;
    // A full picture the same size as the copy simply replaces it, and m_full stays null. Scale,
    // offset and selection are left alone, and changed() is not called.
    if (full.size() == m_shown.size()) {
        m_shown = full;
        m_full = QImage();
    } else {
        m_full = full;
    }
    m_fullSize = full.size();
    update();
}

void TImageView::setVideoFrame(const QImage &frame)
{
    // A null m_shown makes the first frame count as a change. Later frames of the same size only
    // repaint and keep the selection, zoom and offset.
    const bool sizeChanged = frame.size() != m_fullSize || m_shown.isNull();
    m_shown = frame;
    m_full = QImage();
    m_fullSize = frame.size();
    if (sizeChanged) {
        m_selection = QRect();
        if (m_fit)
            m_scale = fitScale();
        clampOffset();
        changed();
    }
    update();
}

void TImageView::clear()
{
    m_shown = QImage();
    m_full = QImage();
    m_fullSize = QSize();
    m_selection = QRect();
    update();
    changed();
}

bool TImageView::hasFullResolution() const
{
    // True when the full picture is held separately, or when the shown image is already full size.
    return !m_full.isNull() || (!m_shown.isNull() && m_shown.size() == m_fullSize);
}

bool TImageView::needsFullResolution() const
{
    if (m_shown.isNull() || hasFullResolution() || m_fullSize.isEmpty())
        return false;
    // Shown pixels per full-size pixel, for example 1600 / 6400 = 0.25. At a scale of 0.3 the copy
    // is too coarse. The factor 1.001 keeps a scale equal to the copy's, up to rounding, from
    // asking.
    const double copyScale = double(m_shown.width()) / m_fullSize.width();
    // The copy suffices while it has at least one pixel per screen pixel.
    return m_scale > copyScale * 1.001;
}

void TImageView::rotate(int degrees)
{
    // Normalises to 0..359, so -90 becomes 270 and 450 becomes 90.
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0 || m_shown.isNull())
        return;
    m_shown = turned(m_shown, turn);
    m_full = turned(m_full, turn);
    // A quarter turn in either direction swaps width and height; a half turn keeps them.
    if (turn != 180)
        m_fullSize.transpose();
    m_selection = QRect();
    if (m_fit)
        m_scale = fitScale();
    clampOffset();
    update();
    Q_EMIT selectionChanged(false);
    changed();
}

void TImageView::setFit(bool fit)
{
    // Turning fitting off keeps the current scale and position.
    m_fit = fit;
    if (fit) {
        m_scale = fitScale();
        clampOffset();
        update();
        changed();
    }
}

void TImageView::fitOnce()
{
    m_scale = fitScale();
    m_offset = QPointF();
    clampOffset();
    update();
    changed();
}

double TImageView::zoom() const
{
    return m_scale * 100.0;
}

void TImageView::setZoom(double percent)
{
    // The widget's centre stays on the same picture point.
    setScale(percent / 100.0, QPointF(width() / 2.0, height() / 2.0));
}

void TImageView::zoomAt(double percent, QPointF widgetPos)
{
    setScale(percent / 100.0, widgetPos);
}

void TImageView::setSmoothZoom(bool smooth)
{
    m_smooth = smooth;
    update();
}

void TImageView::setMouseMode(MouseMode mode)
{
    m_mouseMode = mode;
    setCursor(mode == MouseMode::Scroll ? Qt::OpenHandCursor : Qt::CrossCursor);
}

void TImageView::setSelection(const QRect &pictureRect)
{
    // Clipped to the picture, so a rectangle lying wholly outside it leaves no selection.
    m_selection = pictureRect.intersected(QRect(QPoint(0, 0), m_fullSize));
    update();
    Q_EMIT selectionChanged(!m_selection.isEmpty());
}

void TImageView::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection = QRect();
    update();
    Q_EMIT selectionChanged(false);
}

QRect TImageView::pictureRect() const
{
    if (m_fullSize.isEmpty())
        return {};
    const double w = m_fullSize.width() * m_scale;
    const double h = m_fullSize.height() * m_scale;
    // Example: a widget 800 wide and a picture 400 wide at the current scale give x = 200.
    // toAlignedRect() rounds outward to whole pixels.
    const double x = w <= width() ? (width() - w) / 2.0 : m_offset.x();
    const double y = h <= height() ? (height() - h) / 2.0 : m_offset.y();
    return QRectF(x, y, w, h).toAlignedRect();
}

QPointF TImageView::toPicture(QPointF widgetPos) const
{
    const QRect r = pictureRect();
    if (r.isEmpty() || m_scale <= 0)
        return {};
    // The inverse of pictureRect(). Positions beside the picture give coordinates below 0 or
    // beyond its size.
    return (widgetPos - QPointF(r.topLeft())) / m_scale;
}

double TImageView::fitScale() const
{
    if (m_fullSize.isEmpty() || width() < 1 || height() < 1)
        return 1.0;
    // The smaller ratio keeps the whole picture visible: 800 x 600 for 4000 x 2000 gives min(0.2,
    // 0.3) = 0.2.
    return std::min(double(width()) / m_fullSize.width(), double(height()) / m_fullSize.height());
}

void TImageView::setScale(double scale, QPointF anchorWidget)
{
    if (m_fullSize.isEmpty())
        return;
    scale = std::clamp(scale, MinScale, MaxScale);
    // Read before m_scale changes, so the point comes from the old placement.
    const QPointF pictureAnchor = toPicture(anchorWidget);
    m_fit = false;
    m_scale = scale;
    // Example: anchor at widget x 400 over picture x 1000, new scale 0.5 gives offset 400 - 500 =
    // -100. pictureRect() ignores the offset on any axis that fits.
    m_offset = anchorWidget - pictureAnchor * m_scale;
    clampOffset();
    update();
    changed();
}

void TImageView::clampOffset()
{
    const double w = m_fullSize.width() * m_scale;
    const double h = m_fullSize.height() * m_scale;
    // The offset ranges from width - w, with the picture's right edge at the widget's right, to 0,
    // with its left edge at the widget's left. Axes that fit are not clamped because they are
    // centred.
    if (w > width())
        m_offset.setX(std::clamp(m_offset.x(), width() - w, 0.0));
    if (h > height())
        m_offset.setY(std::clamp(m_offset.y(), height() - h, 0.0));
}

void TImageView::changed()
{
    Q_EMIT viewChanged();
    if (needsFullResolution())
        Q_EMIT fullResolutionWanted();
}

void TImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_shown.isNull())
        return;
    const QImage &source = m_full.isNull() ? m_shown : m_full;
    // Fitting always paints smoothly; zooming only when smooth zoom is on.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_smooth || m_fit);
    const QRect target = pictureRect();
    // Only the visible part is scaled: a zoomed 24-megapixel picture stays quick to paint.
    const QRect visible = target.intersected(rect());
    if (!visible.isEmpty()) {
        // Source pixels per widget pixel, whether the source is the copy or the full picture.
        // Example: target 2000 wide and source 1000 give sx 0.5, so a visible part starting 300 px
        // into the target starts at source x 150.
        const double sx = double(source.width()) / target.width();
        const double sy = double(source.height()) / target.height();
        const QRectF sourceRect((visible.x() - target.x()) * sx, (visible.y() - target.y()) * sy,
            visible.width() * sx, visible.height() * sy);
        painter.drawImage(QRectF(visible), source, sourceRect);
    }
    if (!m_selection.isEmpty()) {
        const QRectF sel = selectionOnWidget();
        // The picture outside the selection is dimmed.
        QPainterPath outside;
        outside.addRect(QRectF(target.intersected(rect())));
        QPainterPath inside;
        inside.addRect(sel);
        painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
        painter.setBrush(Qt::NoBrush);
        // A solid black line under the white dashes keeps the border visible on light and dark
        // pictures alike.
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(sel);
        QPen ants(Qt::white, 1, Qt::CustomDashLine);
        ants.setDashPattern({ 4, 4 });
        ants.setDashOffset(m_dashOffset);
        painter.setPen(ants);
        painter.drawRect(sel);
        // Started from painting; the timer's handler stops it once the selection is gone.
        if (!m_ants->isActive())
            m_ants->start();
    }
}

QRectF TImageView::selectionOnWidget() const
{
    const QRect target = pictureRect();
    // Full-size pixels to widget pixels, kept fractional for the grip tests.
    return QRectF(target.x() + m_selection.x() * m_scale, target.y() + m_selection.y() * m_scale,
        m_selection.width() * m_scale, m_selection.height() * m_scale);
}

int TImageView::edgesAt(QPointF widgetPos) const
{
    if (m_selection.isEmpty())
        return 0;
    constexpr double Grip = 5; // widget pixels around an edge that grab it
    const QRectF sel = selectionOnWidget();
    if (!sel.adjusted(-Grip, -Grip, Grip, Grip).contains(widgetPos))
        return 0;
    int edges = 0;
    // Left is tested before right, so a selection narrower than two grips grabs its left edge.
    // With the else branch a press sets at most one horizontal and one vertical edge, and a corner
    // gives two bits, for example Left | Top = 3.
    if (std::abs(widgetPos.x() - sel.left()) <= Grip)
        edges |= Left;
    else if (std::abs(widgetPos.x() - sel.right()) <= Grip)
        edges |= Right;
    if (std::abs(widgetPos.y() - sel.top()) <= Grip)
        edges |= Top;
    else if (std::abs(widgetPos.y() - sel.bottom()) <= Grip)
        edges |= Bottom;
    // Inside the selection but away from its edges, the press moves the whole selection.
    if (edges == 0 && sel.contains(widgetPos))
        edges = Whole;
    return edges;
}

void TImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_fit)
        m_scale = fitScale();
    // The widget's new bounds change the allowed offsets even when the scale stays.
    clampOffset();
    changed();
}

void TImageView::wheelEvent(QWheelEvent *event)
{
    if (m_fullSize.isEmpty()) {
        event->ignore();
        return;
    }
    // 120 units per notch. Finer wheels give fractional steps, and negative steps zoom out. A
    // purely horizontal scroll gives 0 and is ignored.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->ignore();
        return;
    }
    zoomAt(zoom() * std::pow(WheelStep, steps), event->position());
    event->accept();
}

void TImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_fullSize.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_lastMouse = event->position().toPoint();
    if (m_mouseMode == MouseMode::Select) {
        m_pressPicture = toPicture(event->position());
        m_grab = edgesAt(event->position());
        // Edge and whole moves are computed from this copy and the press point, not added up move
        // by move.
        m_grabStart = m_selection;
        // A press away from the selection discards it and starts a new one.
        if (m_grab == 0)
            clearSelection();
    } else {
        setCursor(Qt::ClosedHandCursor);
    }
}

void TImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_mouseMode == MouseMode::Select) {
        // Dragging past the view's border scrolls a picture larger than the view.
        const QPointF before = m_offset;
        const QRect view = rect();
        // A pointer n pixels beyond an edge shifts the picture n pixels for each move event, for
        // example x = -10 adds 10. clampOffset() stops it at the picture's edge.
        m_offset += QPointF(pos.x() < 0  ? -pos.x()
                : pos.x() > view.right() ? view.right() - pos.x()
                                         : 0,
            pos.y() < 0                   ? -pos.y()
                : pos.y() > view.bottom() ? view.bottom() - pos.y()
                                          : 0);
        clampOffset();
        if (m_offset != before)
            changed();
        const QPointF now = toPicture(event->position());
        const QRect whole(QPoint(0, 0), m_fullSize);
        if (m_grab == Whole) {
            QRect moved = m_grabStart.translated((now - m_pressPicture).toPoint());
            // Moved as a whole, the selection keeps its size and stays on the picture.
            moved.moveLeft(std::clamp(moved.left(), 0, std::max(0, whole.width() - moved.width())));
            moved.moveTop(std::clamp(moved.top(), 0, std::max(0, whole.height() - moved.height())));
            m_selection = moved.intersected(whole);
        } else if (m_grab != 0) {
            // Only the grabbed edges follow the pointer. Dragging one past the opposite edge flips
            // the rectangle, which normalized() undoes.
            QRectF area(m_grabStart);
            if (m_grab & Left)
                area.setLeft(now.x());
            if (m_grab & Right)
                area.setRight(now.x());
            if (m_grab & Top)
                area.setTop(now.y());
            if (m_grab & Bottom)
                area.setBottom(now.y());
            m_selection = area.normalized().toAlignedRect().intersected(whole);
        } else {
            const QRectF area = QRectF(m_pressPicture, now).normalized();
            m_selection = area.toAlignedRect().intersected(whole);
        }
        // selectionChanged() is not emitted while dragging; the release emits it.
        update();
    } else {
        m_offset += QPointF(pos - m_lastMouse);
        clampOffset();
        update();
        changed();
    }
    m_lastMouse = pos;
}

void TImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button leaves the drag running.
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (m_mouseMode == MouseMode::Select) {
        // A click without a drag leaves no selection.
        if (m_selection.width() < 2 || m_selection.height() < 2)
            m_selection = QRect();
        update();
        Q_EMIT selectionChanged(!m_selection.isEmpty());
    } else {
        setCursor(Qt::OpenHandCursor);
    }
}
