// Two-way binding between controls and the option store: a control shows its option, editing the
// control writes the option, and setting the option from code updates the control.
#pragma once

#include "core/options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vistrel {

void bind_line_edit(QLineEdit* edit, OptionStore& options, Opt id);
void bind_check_box(QCheckBox* check, OptionStore& options, Opt id);
// A read-only list: a stored text the list does not offer stays shown (as the placeholder) until
// the user picks a listed value.
void bind_combo(QComboBox* combo, OptionStore& options, Opt id);

}  // namespace vistrel
