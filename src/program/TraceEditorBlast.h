#pragma once

// The trace editor's BLAST command searches its bases through the main
// window's BLAST page (a new web-browser window, or the user's own browser).
void InstallTraceEditorBlast();
// The alignment explorer's web commands open the main window's browser,
// BLAST and databank query pages the same way.
void InstallAlignExplorerBrowser();
