#pragma once

// The trace editor's BLAST command searches its bases through the main
// window's BLAST page (a new web-browser window, or the user's own browser).
void InstallTraceEditorBlast();
