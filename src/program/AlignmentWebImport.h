#pragma once

// Sequences imported from web pages go to the alignment explorer's DNA grid.
void InstallAlignmentWebImport();
