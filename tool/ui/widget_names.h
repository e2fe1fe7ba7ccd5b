// The names the window's pages are built with: the tab indexes of XTab1, and every control's
// tool control name as its Qt object name. An element of a control array is named
// base + "_" + element ("Text7_0", "Check11_8", "ZelDBEditBox1_1"). The pages include this, not
// the main window.
#pragma once

#include <QGroupBox>
#include <QString>

namespace tmx::ui {

// Tab indexes of XTab1.
enum Tab : int {
  kTabItems = 0,
  kTabDepartments = 1,
  kTabClerks = 2,
  kTabMessageIcon = 3,
  kTabHeaderFooter = 4,
  kTabSettings = 5,
};

inline QString elementName(const char* base, int element) {
  return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(element);
}

template <typename T>
T* named(T* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

// A frame (group box) of a page, named.
inline QGroupBox* frame(const char* name, QWidget* parent) {
  return named(new QGroupBox(parent), QString::fromLatin1(name));
}

}  // namespace tmx::ui
