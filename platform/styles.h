// Names for the argument values of SetLineStyle and SetFillStyle, as the
// classic operations take them.
#pragma once

#include <cstdint>

// SetLineStyle(style, pattern, thickness)
inline constexpr uint16_t kSolidLine = 0;
inline constexpr uint16_t kDottedLine = 1;
inline constexpr uint16_t kNoLinePattern = 0;  // read only by a user-defined style, which the surface lacks
inline constexpr uint16_t kThinLine = 0;       // any thickness but kThickLine draws one pixel wide
inline constexpr uint16_t kThickLine = 3;      // three pixels across

// SetFillStyle(pattern, color)
inline constexpr uint16_t kEmptyFill = 0;  // paints the background, whatever the colour
inline constexpr uint16_t kSolidFill = 1;
