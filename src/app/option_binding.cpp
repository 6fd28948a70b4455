// Control <-> option binding.
#include "app/option_binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace vistrel {

namespace {

// Keeps a control and one stored option equal in both directions. Each bind function first shows
// the stored value, then connects the control's edits to the store and the store's changed signal
// back to the control; showing before connecting means the first display writes nothing back. The
// signal names the option that changed, so each control ignores the others' changes.
void show_combo_text(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // With no match the index is -1, and a combo box at -1 draws its placeholder.
    combo->setPlaceholderText(index < 0 ? text : QString());
    combo->setCurrentIndex(index);
}

}  // namespace

void bind_line_edit(QLineEdit* edit, OptionStore& options, Opt id) {
    edit->setText(options.text(id));
    QObject::connect(edit, &QLineEdit::textChanged, &options,
                     [&options, id](const QString& text) { options.set_text(id, text); });
    QObject::connect(&options, &OptionStore::changed, edit, [edit, &options, id](Opt changed) {
        // Setting even equal text moves the cursor to the end, which would disturb typing in the
        // middle.
        if (changed == id && edit->text() != options.text(id)) {
            edit->setText(options.text(id));
        }
    });
}

void bind_check_box(QCheckBox* check, OptionStore& options, Opt id) {
    check->setChecked(options.flag(id));
    QObject::connect(check, &QCheckBox::toggled, &options,
                     [&options, id](bool checked) { options.set_flag(id, checked); });
    QObject::connect(&options, &OptionStore::changed, check, [check, &options, id](Opt changed) {
        if (changed == id) {
            // No loop: setChecked emits toggled only when the state really changes.
            check->setChecked(options.flag(id));
        }
    });
}

void bind_combo(QComboBox* combo, OptionStore& options, Opt id) {
    show_combo_text(combo, options.text(id));
    // activated fires for user picks only, so showing a value from code never writes the option.
    QObject::connect(combo, &QComboBox::activated, &options, [combo, &options, id](int index) {
        combo->setPlaceholderText(QString());
        options.set_text(id, combo->itemText(index));
    });
    QObject::connect(&options, &OptionStore::changed, combo, [combo, &options, id](Opt changed) {
        if (changed == id) {
            show_combo_text(combo, options.text(id));
        }
    });
}

}  // namespace vistrel
