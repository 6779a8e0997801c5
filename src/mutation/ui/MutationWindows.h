#pragma once

// Lets the main window open the mutation-diagnosis tool: its Diagnose
// Mutation action shows the entry window, and the detail window's ancestral
// inferences run through the main window's analysis actions.
void InstallMutationDiagnosisWindows();
