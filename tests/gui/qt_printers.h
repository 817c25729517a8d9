/*
 * The overloads stand in Qt's own namespace so that argument-dependent lookup finds them when
 * GoogleTest prints a failed comparison; a size then reads 876x643 and a rectangle adds its left
 * and top, as in 876x643+10+20.
 */
#pragma once
// Readable GoogleTest messages for the Qt types the GUI tests compare.

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join('|').toStdString() << ']';
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << 'x' << s.height();
}
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << 'x' << r.height() << '+' << r.x() << '+' << r.y();
}
QT_END_NAMESPACE
