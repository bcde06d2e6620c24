/*
 * Holds the one listener pointer TellStep checks; replacing it deletes nothing.
 */
#include "steps/steps.h"

namespace steps_detail {
StepListener* listener = nullptr;
}

void SetStepListener(StepListener* l) { steps_detail::listener = l; }
