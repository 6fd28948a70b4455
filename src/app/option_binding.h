// Two-way binding between controls and the option store: a control shows its option, editing the
// control writes the option, and setting the option from code updates the control.
#pragma once

#include <QString>
#include <vector>

#include "core/options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace vistrel {

void bind_line_edit(QLineEdit* edit, OptionStore& options, Opt id);
void bind_check_box(QCheckBox* check, OptionStore& options, Opt id);
// A whole number in the box's range: a stored text that is none shows the option's default.
void bind_spin_box(QSpinBox* spin, OptionStore& options, Opt id);
// A read-only list: a stored text the list does not offer stays shown (as the placeholder) until
// the user picks a listed value.
void bind_combo(QComboBox* combo, OptionStore& options, Opt id);
// A list option's item: checked while the list holds it.
void bind_list_item(QCheckBox* check, OptionStore& options, Opt id, const QString& item);
// A list option as a whole: checked while it holds any item. Unchecking empties it; checking it
// again brings back what it held, or every item the first time.
void bind_list_any(QCheckBox* check, OptionStore& options, Opt id);
// Both: `any` for the whole list, and one of `items` for each of its values, in their order.
void bind_list(QCheckBox* any, const std::vector<QCheckBox*>& items, OptionStore& options, Opt id);

}  // namespace vistrel
