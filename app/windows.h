#pragma once
// The program's windows, each created once and kept until the end.

// Creates the main window, the New Measurement dialog, the About box, the
// warning, the keypad, the Micrograph window and the graph window, in that
// order (the dialog's defaults must land after the main window has zeroed
// the settings), sets their globals and routes the core's evaluation
// notices to them.
void CreateWindows();
// Destroys them in the reverse order and clears the globals and the hooks.
void DestroyWindows();
