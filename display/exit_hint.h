// The exit hint, drawn by the start-up, the walk and every page flip of the
// rebalance.
#pragma once

// "00 - Exit" in yellow at the top right; leaves the colour yellow.
void DrawExitHint();
