// Control <-> option binding.
#include "app/option_binding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <memory>

#include "core/choices.h"
#include "core/number_text.h"

namespace vistrel {

namespace {

// An exact, case-sensitive match selects the item. Otherwise the index becomes -1, which leaves
// nothing selected and lets the placeholder show the stored text.
void show_combo_text(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setPlaceholderText(index < 0 ? text : QString());
    combo->setCurrentIndex(index);
}

}  // namespace

// The edit is filled before its signal is connected, so binding alone writes nothing to the store.
// The lambdas keep a reference to the store, and each connection ends when either object is
// destroyed.
void bind_line_edit(QLineEdit* edit, OptionStore& options, Opt id) {
    edit->setText(options.text(id));
    QObject::connect(edit, &QLineEdit::textChanged, &options,
                     [&options, id](const QString& text) { options.set_text(id, text); });
    QObject::connect(&options, &OptionStore::changed, edit, [edit, &options, id](Opt changed) {
        // Typing comes back here through the store. Skipping an equal text matters because setText
        // would move the cursor to the end and drop the selection and undo history.
        if (changed == id && edit->text() != options.text(id)) {
            edit->setText(options.text(id));
        }
    });
}

void bind_check_box(QCheckBox* check, OptionStore& options, Opt id) {
    check->setChecked(options.flag(id));
    QObject::connect(check, &QCheckBox::toggled, &options,
                     [&options, id](bool checked) { options.set_flag(id, checked); });
    // No comparison is needed here: setChecked with the current state emits no toggled, so the
    // round trip ends by itself.
    QObject::connect(&options, &OptionStore::changed, check, [check, &options, id](Opt changed) {
        if (changed == id) {
            check->setChecked(options.flag(id));
        }
    });
}

void bind_spin_box(QSpinBox* spin, OptionStore& options, Opt id) {
    // Falls back in steps: the stored number, then the option's default, then the box's minimum.
    // setValue clamps to the box's range, so with a maximum of 50 a stored 80 shows as 50.
    const auto show = [spin, &options, id] {
        const auto number = parse_whole_number(options.text(id));
        const std::string_view fallback = option_row(id).default_text;
        spin->setValue(static_cast<int>(number.value_or(
            parse_whole_number(
                QString::fromUtf8(fallback.data(), static_cast<qsizetype>(fallback.size())))
                .value_or(spin->minimum()))));
    };
    show();
    QObject::connect(spin, &QSpinBox::valueChanged, &options,
                     [&options, id](int value) { options.set_text(id, QString::number(value)); });
    QObject::connect(&options, &OptionStore::changed, spin, [show, id](Opt changed) {
        if (changed == id) {
            show();
        }
    });
}

void bind_combo(QComboBox* combo, OptionStore& options, Opt id) {
    show_combo_text(combo, options.text(id));
    // activated fires only for a user's pick, not for setCurrentIndex, so showing an unlisted text
    // never overwrites the option.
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

void bind_list_item(QCheckBox* check, OptionStore& options, Opt id, const QString& item) {
    const auto holds = [&options, id, item] {
        return list_items(options.text(id)).contains(item, Qt::CaseInsensitive);
    };
    check->setChecked(holds());
    QObject::connect(check, &QCheckBox::toggled, &options, [&options, id, item](bool checked) {
        // The list is read afresh from the store because sibling boxes edit the same option.
        // Dropping every case variant before appending prevents duplicates: ticking "b" on "a,B"
        // gives "a,b".
        QStringList items = list_items(options.text(id));
        items.removeIf(
            [&item](const QString& held) { return held.compare(item, Qt::CaseInsensitive) == 0; });
        if (checked) {
            items << item;
        }
        // In the list's own order, once each, as the settings file keeps it.
        set_option_from_text(options, id, items.join(QLatin1Char(',')));
    });
    QObject::connect(&options, &OptionStore::changed, check, [check, holds, id](Opt changed) {
        if (changed == id) {
            check->setChecked(holds());
        }
    });
}

void bind_list_any(QCheckBox* check, OptionStore& options, Opt id) {
    // Shared so that the remembered list outlives this call and can be changed from inside the
    // handler. It starts as all choices, for a first tick on an empty list.
    auto held = std::make_shared<QString>(option_choices(id).join(QLatin1Char(',')));
    check->setChecked(!list_items(options.text(id)).isEmpty());
    const QString every = *held;
    // clicked, unlike toggled, ignores setChecked, so updates from the store or the item boxes
    // don't touch the remembered list. With "a,b" stored, unticking remembers "a,b" before
    // emptying the option, and ticking writes it back.
    QObject::connect(check, &QCheckBox::clicked, &options,
                     [check, &options, id, held, every](bool checked) {
                         if (checked) {
                             set_option_from_text(options, id, held->isEmpty() ? every : *held);
                         } else {
                             *held = options.text(id);
                             options.set_text(id, QString());
                         }
                         // The click has already flipped the box, so it is set again from what the
                         // store now holds.
                         check->setChecked(!list_items(options.text(id)).isEmpty());
                     });
    QObject::connect(&options, &OptionStore::changed, check, [check, &options, id](Opt changed) {
        if (changed == id) {
            check->setChecked(!list_items(options.text(id)).isEmpty());
        }
    });
}

void bind_list(QCheckBox* any, const std::vector<QCheckBox*>& items, OptionStore& options, Opt id) {
    bind_list_any(any, options, id);
    const QStringList values = option_choices(id);
    // Boxes and values pair up by position, stopping at the shorter of the two; a box beyond the
    // last value stays unbound.
    for (std::size_t i = 0; i < items.size() && i < static_cast<std::size_t>(values.size()); ++i) {
        bind_list_item(items[i], options, id, values[static_cast<qsizetype>(i)]);
    }
}

}  // namespace vistrel
