// Shared inner workings of the platform layer, between the graphics
// surface and the console services. Not for the program's own code.
#pragma once

#include <initializer_list>
#include <string_view>

#include "hostkit/backend.h"

namespace platform_detail {

// Records one call in the call log, and tells the call listener of it,
// when either is set.
void LogCall(const char* name, std::initializer_list<int> args, std::string_view text = {});

// Called as every wait begins: what was drawn on the shown page since it
// was last shown reaches the screen now.
void FlushVisiblePage(ShowCause cause);

// Waits through the backend, then runs the close path when the user closed
// the window meanwhile.
void WaitOrClose(long long deadlineUs, bool untilKey);

// The user closed the window: the program ends as Esc ends it.
[[noreturn]] void EndOnClose();

// Parts of the reset of the whole platform layer.
void ResetGraphics();
void ResetConsole();

}  // namespace platform_detail
