/*
 * Maps a field type letter to one of a fixed set of pictures and returns a QIcon whose engine
 * draws that picture with QPainter each time it is asked, rather than from stored bitmaps. IconOf
 * keeps one QIcon per picture in a map created on first use, and FieldTypeIcon and EntityIcon are
 * the two ways in. At each paint the engine takes its ink, accent and paper colours from the
 * application palette. It then centres a square of the target's shorter side, scales it to a
 * 16-unit grid and draws the picture through a few shared helpers. pixmap and scaledPixmap paint
 * into a transparent pixmap at the requested device pixel ratio.
 */
#include "designer/FieldIcons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <map>

namespace sorbelin {

namespace {

enum class TPicture {
  Entity,
  Text,
  Number,
  Date,
  Time,
  DateTime,
  Logical,
  Memo,
  Binary,
  Graphic,
  Unknown
};

// 'M' and 'F' share the memo picture, and any letter not listed here, '\0' included, gives
// Unknown, drawn as a question mark. Entity is never returned here and is reached only through
// EntityIcon.
TPicture PictureOf(char letter) {
  switch (letter) {
    case 'A':
      return TPicture::Text;
    case 'N':
      return TPicture::Number;
    case 'D':
      return TPicture::Date;
    case 'T':
      return TPicture::Time;
    case '@':
      return TPicture::DateTime;
    case 'L':
      return TPicture::Logical;
    case 'M':
    case 'F':
      return TPicture::Memo;
    case 'B':
      return TPicture::Binary;
    case 'G':
      return TPicture::Graphic;
    default:
      return TPicture::Unknown;
  }
}

// Draws on a 16 x 16 grid scaled to the target, so the strokes stay in proportion.
class TDrawnIconEngine : public QIconEngine {
 public:
  explicit TDrawnIconEngine(TPicture picture) : picture_(picture) {}
  QIconEngine* clone() const override { return new TDrawnIconEngine(picture_); }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1.0);
  }

  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // The pixmap holds size times scale device pixels but declares the ratio scale, so painting
    // through a rect of the logical size fills it: 16 x 16 at scale 2 gives a 32 x 32 pixmap
    // painted as 16 x 16.
    QPixmap picture(size * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return picture;
  }

  // The state is ignored. Only the Disabled mode changes the colours, and Normal, Active and
  // Selected all use the Active colour group.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QPalette palette = QGuiApplication::palette();
    const QPalette::ColorGroup group =
        mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
    // The colours are read again at each paint, so a palette change shows at the next paint. They
    // are kept in members because the const helpers read them.
    ink_ = palette.color(group, QPalette::Text);
    accent_ = palette.color(group, QPalette::Highlight);
    paper_ = palette.color(group, QPalette::Base);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // For a 24 x 16 rect, side is 16: the origin moves 4 units right and the scale is 1. A 32 x 32
    // rect gives a scale of 2.
    const qreal side = std::min(rect.width(), rect.height());
    painter->translate(rect.x() + (rect.width() - side) / 2.0,
                       rect.y() + (rect.height() - side) / 2.0);
    painter->scale(side / 16.0, side / 16.0);
    Draw(*painter);
    painter->restore();
  }

 private:
  // The width is in grid units and is scaled with the painter, so the default 1.2 becomes 2.4
  // pixels in a 32-pixel icon.
  QPen Pen(const QColor& color, qreal width = 1.2) const {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  }

  void Letters(QPainter& painter, const QString& text) const {
    QFont font = painter.font();
    font.setBold(true);
    // The pixel size is also in grid units, so the letters grow with the icon; the 12-unit-high
    // box from y 2 to 14 centres them.
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(ink_);
    painter.drawText(QRectF(0, 2, 16, 12), Qt::AlignCenter, text);
  }

  void Page(QPainter& painter) const {
    painter.setPen(Pen(ink_));
    painter.setBrush(paper_);
    painter.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
  }

  // The top 30% of the box is filled with the accent as a header, and a 3 x 3 grid of dots starts
  // at 45% of its height. For the date box (1.5, 2.5, 13, 12), the dot columns fall at x 3.78,
  // 7.03 and 10.28, and the rows at y 7.9, 10.54 and 13.18.
  void Calendar(QPainter& painter, const QRectF& box) const {
    painter.setPen(Pen(ink_));
    painter.setBrush(paper_);
    painter.drawRoundedRect(box, 1, 1);
    painter.setBrush(accent_);
    painter.drawRect(QRectF(box.x(), box.y(), box.width(), box.height() * 0.3));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink_);
    const qreal top = box.y() + box.height() * 0.45;
    const qreal stepX = box.width() / 4, stepY = box.height() * 0.22;
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        painter.drawRect(QRectF(box.x() + stepX * (column + 0.7), top + stepY * row, 1.2, 1.2));
  }

  // Two accent hands leave the centre: one 0.7 of the radius straight up and one 0.55 of the
  // radius to the right.
  void Clock(QPainter& painter, const QPointF& centre, qreal radius) const {
    painter.setPen(Pen(ink_));
    painter.setBrush(paper_);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(Pen(accent_, 1.4));
    painter.drawLine(centre, centre + QPointF(0, -radius * 0.7));
    painter.drawLine(centre, centre + QPointF(radius * 0.55, 0));
  }

  void Draw(QPainter& painter) const {
    switch (picture_) {
      case TPicture::Entity: {
        painter.setPen(Pen(ink_));
        painter.setBrush(paper_);
        painter.drawRect(QRectF(1.5, 2.5, 13, 11));
        painter.setBrush(accent_);
        painter.drawRect(QRectF(1.5, 2.5, 13, 3.5));
        painter.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
        painter.drawLine(QPointF(6, 6), QPointF(6, 13.5));
        break;
      }
      case TPicture::Text:
        Letters(painter, QStringLiteral("ab"));
        break;
      case TPicture::Number:
        Letters(painter, QStringLiteral("12"));
        break;
      case TPicture::Binary:
        Letters(painter, QStringLiteral("01"));
        break;
      case TPicture::Unknown:
        Letters(painter, QStringLiteral("?"));
        break;
      case TPicture::Date:
        Calendar(painter, QRectF(1.5, 2.5, 13, 12));
        break;
      case TPicture::Time:
        Clock(painter, QPointF(8, 8), 6.5);
        break;
      case TPicture::DateTime:
        // The calendar is smaller and moved to the top left so that the clock, drawn after it,
        // overlaps its bottom-right corner.
        Calendar(painter, QRectF(0.5, 1.5, 11, 10));
        Clock(painter, QPointF(11, 11), 4.5);
        break;
      case TPicture::Logical: {
        painter.setPen(Pen(ink_));
        painter.setBrush(paper_);
        painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
        painter.setPen(Pen(accent_, 1.8));
        QPainterPath tick;
        tick.moveTo(4.8, 8.2);
        tick.lineTo(7, 10.6);
        tick.lineTo(11.4, 5.2);
        // The brush is cleared so that the open tick path is stroked and not filled.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        break;
      }
      case TPicture::Memo:
        Page(painter);
        painter.setPen(Pen(ink_, 1));
        // Four lines start 2.5 units apart from y 4.5; the last one ends at 8.5 instead of 11.5,
        // like a short closing line of text.
        for (int line = 0; line < 4; ++line)
          painter.drawLine(QPointF(4.5, 4.5 + line * 2.5),
                           QPointF(line == 3 ? 8.5 : 11.5, 4.5 + line * 2.5));
        break;
      case TPicture::Graphic: {
        painter.setPen(Pen(ink_));
        painter.setBrush(paper_);
        painter.drawRect(QRectF(1.5, 2.5, 13, 11));
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent_);
        painter.drawEllipse(QPointF(5, 6), 1.6, 1.6);
        // The sun is drawn first in the accent colour, then the closed hill outline is filled with
        // ink over the lower part of the frame.
        QPainterPath hills;
        hills.moveTo(2, 13);
        hills.lineTo(7, 7.5);
        hills.lineTo(10, 10.5);
        hills.lineTo(11.5, 9);
        hills.lineTo(14, 13);
        hills.closeSubpath();
        painter.setBrush(ink_);
        painter.drawPath(hills);
        break;
      }
    }
  }

  TPicture picture_;
  QColor ink_, accent_, paper_;
};

QIcon IconOf(TPicture picture) {
  // one icon per picture, shared by every tree node; kept to the process's end, after the
  // application object, whose end must not find icons still to free
  static auto* icons = new std::map<TPicture, QIcon>;
  // On a miss the icon is built once and stored. The QIcon takes ownership of the engine, and the
  // icon returned shares its data with the stored one.
  auto found = icons->find(picture);
  if (found == icons->end())
    found = icons->emplace(picture, QIcon(new TDrawnIconEngine(picture))).first;
  return found->second;
}

}  // namespace

QIcon FieldTypeIcon(char letter) { return IconOf(PictureOf(letter)); }

QIcon EntityIcon() { return IconOf(TPicture::Entity); }

}  // namespace sorbelin
