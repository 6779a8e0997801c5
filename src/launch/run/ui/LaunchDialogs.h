#pragma once

// The launchers' own questions as windows: the maximum relative rate ratio
// box of the branch-length RelTime launcher and the question how to settle a
// user tree that does not fit the data. Installed once at start-up.
void InstallLaunchDialogs();
