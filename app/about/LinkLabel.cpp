#include "LinkLabel.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>

#include <utility>

namespace about {

LinkLabel::LinkLabel(const QUrl& url, QWidget* parent, UrlOpener open)
    : QLabel(url.toString(), parent), url_(url), open_(std::move(open)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    glow_ = new QGraphicsDropShadowEffect(this);
    glow_->setOffset(0, 0);
    glow_->setBlurRadius(6);
    setGraphicsEffect(glow_);
    updateGlow();
    setToolTip(url.toString());
}

void LinkLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateGlow();
}

// A soft halo in the link's own colour, so it reads on light and dark skins alike.
void LinkLabel::updateGlow() {
    QColor halo = palette().color(QPalette::Link);
    halo.setAlpha(110);
    glow_->setColor(halo);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click is a press and a release over the label, as with a button.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (!click)
        return;
    emit clicked();
    if (open_)
        open_(url_); // a failure to open is not reported
}

} // namespace about
