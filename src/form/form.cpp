/*
 * Builds the form, wiring Timer1's tick to Timer1_Timer, which stops it.
 */
#include "form/form.h"

namespace dz {

Form::Form()
{
    Timer1.onTick = [this] { Timer1_Timer(); };
}

}  // namespace dz
