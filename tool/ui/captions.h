// ApplyCaptions: the catalogue's caption entries (1-72, 75-87) copied into the controls of a form,
// found by their object names (form1.h explains element names). Each form applies its own entries
// when it is built, after the catalogue was loaded: the main window during its start-up, the
// dialogs in their constructors (applyCaptions(*this, "Dialog3")).
#pragma once

#include <QWidget>

namespace tmx::ui {

// Sets every caption the catalogue assigns to formName ("Form1", "frmLogin", "Dialog1" ...)
// on the controls of form; a control the form lacks is skipped. Returns the number set.
int applyCaptions(QWidget& form, const char* formName);

}  // namespace tmx::ui
