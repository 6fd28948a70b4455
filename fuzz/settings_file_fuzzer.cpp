// The settings file a user edits by hand: any bytes on disk, read, turned into options, saved
// and read again.
#include <QFile>
#include <QTemporaryDir>

#include "core/options.h"
#include "core/settings_file.h"
#include "fuzz_support.h"

using namespace vistrel;

// Two round trips are checked on each input: the raw bytes through the two readers, which must
// agree, then the options built from them through a save and a parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Both statics serve every input of the process; opening with Truncate drops the bytes of the
    // input before.
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("vistrel_settings.json"));
    {
        // The block ends the file's life before the read: its destructor flushes and closes it, so
        // read_settings() finds all the bytes.
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate),
                      "the scratch settings file opens");
        file.write(fuzz::bytes_of(data, size));
    }

    const SettingsRead read = read_settings(path);
    fuzz::require(read.values.is_object(), "the settings read is always an object");
    fuzz::require(load_settings(path) == read.values, "load and read agree");

    const OptionStore options(read.values);
    const QByteArray saved = settings_file_text(options.to_settings());
    // With exceptions off, bad JSON gives a discarded value, which is no object and fails the next
    // check.
    const nlohmann::json reread =
        nlohmann::json::parse(saved.constBegin(), saved.constEnd(), nullptr, false);
    fuzz::require(reread.is_object(), "a saved settings file is a JSON object");
    // What was saved loads back to the very same options.
    const OptionStore again(reread);
    for (const OptionRow& option : OPTION_TABLE) {
        if (option.kind == OptionKind::flag) {
            fuzz::require(again.flag(option.id) == options.flag(option.id),
                          "a flag survives a save");
        } else {
            fuzz::require(again.text(option.id) == options.text(option.id),
                          "a text survives a save");
        }
    }
    return 0;
}
