// One option set from typed text (the command line's --set KEY=VALUE): the first byte picks
// the option, the rest is the value.
#include "core/choices.h"
#include "core/options.h"
#include "fuzz_support.h"

using namespace vistrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::Steered input = fuzz::steered(data, size);
    const Opt id = OPTION_TABLE[input.control % OPTION_COUNT].id;
    const QString value = QString::fromLocal8Bit(input.rest);

    OptionStore options;
    const OptionStore defaults;
    const auto problem = set_option_from_text(options, id, value);
    if (problem) {
        fuzz::require(
            options.text(id) == defaults.text(id) && options.flag(id) == defaults.flag(id),
            "a refused value leaves the option alone");
        return 0;
    }
    const QStringList choices = option_choices(id);
    if (option_row(id).kind == OptionKind::list) {
        // A list holds several of its values, each once.
        QStringList items = list_items(options.text(id));
        for (const QString& item : items) {
            fuzz::require(choices.contains(item), "a list only ever holds its values");
        }
        fuzz::require(items.removeDuplicates() == 0, "a list holds each value once");
        return 0;
    }
    fuzz::require(choices.isEmpty() || choices.contains(options.text(id)),
                  "a choice only ever takes one of its values");
    return 0;
}
