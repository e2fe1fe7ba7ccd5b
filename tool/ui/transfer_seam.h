// The seam between the main window and the transfer code (Download/Upload/Import/Export, the icon,
// header and footer downloads, the progress window and the Qt UiPort).
#pragma once

namespace tmx::ui {

class Form1;

// Called once by Form1's constructor, after its own tabs and buttons exist and before the start-up
// applies captions or loads settings. Implementations place the pages of tabs 3 and 4 with
// Form1::setPage (their controls named as form1.h says), install the window's UiPort with
// Form1::setUiPort, and connect the clicked notifications of Download, Upload, Import, Export and
// the buttons on their pages. Form1 applies the availability table; the transfer code only
// disables Download and Upload around a run (Form1::setTransferButtonsEnabled).
void installTransfers(Form1& form);

}  // namespace tmx::ui
