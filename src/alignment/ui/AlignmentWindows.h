#pragma once

// Lets the main window open alignments and traces: installs the alignment
// explorer and the trace editor as the data-opening hooks' alignment windows.
void InstallAlignmentWindows();

class QWidget;
// The alignment explorer's data-type question, made at start-up for the whole
// run: owned by AOwner and installed for every Create New.
QWidget *CreateAlignmentDataTypeDlg(QWidget *AOwner);
