#pragma once
// The editor's picture: the player's upright picture with the user's turn and mirrors applied,
// the crop rectangle over it (dragged to move, by its edges and corners to size, or drawn anew
// outside it), and the subtitle on show, drawn as the burning will draw it. The rectangle is
// kept in the upright picture's pixels, whatever the turn shows. User-interface thread only.

#include "Analysis.h"

#include <QImage>
#include <QWidget>

class EditorCanvas : public QWidget {
    Q_OBJECT
public:
    explicit EditorCanvas(QWidget* parent = nullptr);

    // The upright picture on show (the player's); its size is the upright picture's.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // The picture's size when no picture has come yet (the probe's).
    void setPictureSize(QSize size);
    QSize pictureSize() const { return size_; }
    void setTurn(const engine::Orientation& turn);
    void setSubtitle(const QString& text);
    const QString& subtitle() const { return subtitle_; }

    // In the upright picture; null: no crop.
    void setCrop(const QRect& crop);
    QRect crop() const { return crop_; }

    // Where the picture as turned lies in the widget.
    QRect pictureArea() const;
    // A point of the widget in the upright picture's pixels (clamped to the picture).
    QPoint toPicture(const QPointF& widgetPoint) const;

signals:
    // The user dragged the rectangle (not sent for setCrop).
    void cropDragged(const QRect& crop);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum Edge { None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8, Inside = 16 };
    // The crop as the widget shows it.
    QRect cropOnScreen() const;
    int edgeAt(const QPoint& widgetPoint) const;

    QImage picture_;
    QSize size_;
    engine::Orientation turn_;
    QString subtitle_;
    QRect crop_;
    // A drag under way: what it holds, where it began (in the upright picture) and the crop then.
    int dragging_ = None;
    QPoint dragFrom_;
    QRect cropBefore_;
};
