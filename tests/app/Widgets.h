// Finding a window's widgets, actions and secondary windows by object name,
// as a test sees them: the windows keep them private.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>

namespace veldo::test {

// The descendant of parent of type T named name. One that is missing ends the
// test program: the test and the window disagree about the window's make-up.
template <class T> T* child(const QObject& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    if (!found)
        qFatal("%s has no %s named \"%s\"", qPrintable(parent.objectName()), T::staticMetaObject.className(),
               qPrintable(name));
    return found;
}
template <class T> T* child(const QObject* parent, const QString& name) {
    return child<T>(*parent, name);
}
template <class T, class P> T* child(const std::unique_ptr<P>& parent, const QString& name) {
    return child<T>(*parent, name);
}

// The colour of the top-left pixel of what the main window drew last, or
// kNothingShown (no colour a picture has) when it has drawn nothing: a test
// whose command failed to show a texture fails on the value instead of
// reading an empty picture.
inline constexpr std::uint32_t kNothingShown = 0xFFFFFFFFu;
template <class Window> std::uint32_t ShownColour(const Window& w) {
    return w.shownBitmap().Empty() ? kNothingShown : w.shownBitmap().Pixel(0, 0);
}

} // namespace veldo::test
