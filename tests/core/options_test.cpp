/*
 * Values enter an OptionStore by two roads, as saved JSON and as text typed for a key, and are
 * checked as they come out through text(), flag() or to_settings(). Both roads are driven by
 * tables of cases, where the key finds the option's row in OPTION_TABLE and the row's kind decides
 * how the result is read. The two roads differ in strictness: loading converts whatever it finds,
 * while typing can refuse a value and then leaves the store unchanged. The remaining tests cover
 * defaults, the order of the written keys, the change signal and the lookup of keys.
 */
#include "core/options.h"
#include "core/choices.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vistrel {
namespace {

using nlohmann::json;

// One saved value and what the store should make of it. The kind of the option picks which of the
// two expectations counts; the other is a filler that is not compared.
struct LoadCase {
    const char* key;
    // JSON source, parsed by the test, so a string needs quotes of its own: "0" inside JSON quotes
    // is a non-empty string and makes a flag true, while a bare 0 is a number and makes it false.
    const char* stored_json;
    const char* expected_text;  // for text options
    bool expected_flag;         // for flag options
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoadCase; without it a failure would show the struct as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.key << " stored as " << c.stored_json;
}

class OptionLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(OptionLoading, ConvertsStoredValueByItsKind) {
    const LoadCase& c = GetParam();
    json saved = json::object();
    // The object holds this one key, so the other options take their defaults and cannot affect
    // the result.
    saved[c.key] = json::parse(c.stored_json);
    const OptionStore store(saved);
    for (const OptionRow& row : OPTION_TABLE) {
        if (row.key != c.key) {
            continue;
        }
        if (row.kind == OptionKind::flag) {
            EXPECT_EQ(store.flag(row.id), c.expected_flag) << c.stored_json;
        } else {
            // Lists are read here too: text() gives their items joined by commas, so the stored
            // array ["edl", "mlt"] is expected as "edl,mlt".
            EXPECT_EQ(store.text(row.id).toStdString(), c.expected_text) << c.stored_json;
        }
        return;
    }
    // Reached only when no row matched, so a misspelt key in the table of cases fails instead of
    // passing without a check.
    FAIL() << "no option with key " << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionLoading,
    ::testing::Values(
        // truth value: only false, null, zero, "" and empty containers are false
        LoadCase{"use_gpu", R"("false")", "", true}, LoadCase{"use_gpu", R"("0")", "", true},
        LoadCase{"use_gpu", R"("")", "", false}, LoadCase{"use_gpu", "false", "", false},
        LoadCase{"use_gpu", "null", "", false}, LoadCase{"use_gpu", "0", "", false},
        LoadCase{"use_gpu", "0.0", "", false}, LoadCase{"use_gpu", "[]", "", false},
        LoadCase{"use_gpu", "{}", "", false}, LoadCase{"use_gpu", "[0]", "", true},
        LoadCase{"use_gpu", "-1", "", true}, LoadCase{"frame_number_names", "true", "", true},
        // text form: numbers become their shortest text
        LoadCase{"interval", "2.5", "2.5", false}, LoadCase{"interval", "5", "5", false},
        LoadCase{"interval", "5.0", "5.0", false}, LoadCase{"interval", "1e-5", "1e-05", false},
        LoadCase{"interval", "1e16", "1e+16", false},
        LoadCase{"quality_percent", "92.0", "92.0", false},
        LoadCase{"quality_percent", R"(" 92 ")", " 92 ", false},
        LoadCase{"scene_threshold", R"("Very High")", "Very High", false},
        LoadCase{"interval", "null", "", false}, LoadCase{"interval", "true", "true", false},
        LoadCase{"interval", "[1,2]", "[1,2]", false},
        // as stored: strings unchanged, null empty
        LoadCase{"output_format", R"("JPG")", "JPG", false},
        LoadCase{"output_format", "null", "", false},
        LoadCase{"global_output_path", R"("D:\\Vidéos\\日本")", "D:\\Vidéos\\日本", false},
        LoadCase{"in_time", R"("00:00:01.500")", "00:00:01.500", false},
        // a list: its items by the text rule; a lone value as if typed
        LoadCase{"shot_list", R"(["edl", "mlt"])", "edl,mlt", false},
        LoadCase{"shot_list", R"("edl")", "edl", false}, LoadCase{"shot_list", "[]", "", false},
        LoadCase{"shot_list", "null", "", false},
        LoadCase{"shot_list", R"([" edl ", "", "otio,mlt"])", "edl,otio,mlt", false},
        LoadCase{"shot_list", R"("edl, ,mlt")", "edl,mlt", false}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants them
        // unique, so the quotes and brackets of the stored text cannot be used as they stand.
        return testing::case_name(info.index,
                                  std::string(info.param.key) + " " + info.param.stored_json);
    });

TEST(OptionStore, MissingKeysAndNonObjectsGiveDefaults) {
    // Anything but an object counts as having no keys, and construction must not throw for it.
    for (const json& saved : {json::object(), json::array(), json(nullptr), json("text")}) {
        const OptionStore store(saved);
        EXPECT_EQ(store.text(Opt::extract_mode_var), "interval");
        EXPECT_EQ(store.text(Opt::interval_var), "5");
        EXPECT_EQ(store.text(Opt::global_output_path_var), "");
        EXPECT_TRUE(store.flag(Opt::use_gpu_var));
        EXPECT_FALSE(store.flag(Opt::frame_number_names_var));
    }
}

TEST(OptionStore, SettingsMappingHasEveryKeyInTableOrderAndNoStrangers) {
    // Braced pairs that begin with a string make a JSON object, not an array of arrays.
    const OptionStore store(json{{"output_format", "exr"}, {"not_an_option", 1}});
    const auto data = store.to_settings();
    // This must stop the test on failure: the loop below indexes OPTION_TABLE by position and
    // would run past its end if there were more keys than rows.
    ASSERT_EQ(data.size(), OPTION_COUNT);
    std::size_t i = 0;
    for (const auto& [key, value] : data.items()) {
        // Comparing by position checks the order as well as the names. The plain json type sorts
        // its keys, so to_settings() needs a type that keeps the order of insertion.
        EXPECT_EQ(key, OPTION_TABLE[i].key);
        EXPECT_EQ(value.is_boolean(), OPTION_TABLE[i].kind == OptionKind::flag) << key;
        EXPECT_EQ(value.is_array(), OPTION_TABLE[i].kind == OptionKind::list) << key;
        ++i;
    }
    EXPECT_EQ(data["output_format"], "exr");
    EXPECT_EQ(data["shot_list"], json::array());
    EXPECT_FALSE(data.contains("not_an_option"));
}

TEST(OptionStore, ChangedIsEmittedOnlyForRealChanges) {
    OptionStore store;
    std::vector<Opt> seen;
    // A connection to a lambda without a context object runs directly within the emitting call, so
    // seen is up to date as soon as a setter returns.
    QObject::connect(&store, &OptionStore::changed, [&seen](Opt id) { seen.push_back(id); });
    store.set_text(Opt::interval_var, QStringLiteral("5"));  // unchanged
    store.set_text(Opt::interval_var, QStringLiteral("2,5"));
    store.set_flag(Opt::use_gpu_var, true);  // unchanged
    store.set_flag(Opt::use_gpu_var, false);
    EXPECT_EQ(seen, (std::vector<Opt>{Opt::interval_var, Opt::use_gpu_var}));
    EXPECT_EQ(store.text(Opt::interval_var), "2,5");
    EXPECT_FALSE(store.flag(Opt::use_gpu_var));
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

// One typed text and its outcome; refused decides whether expected is compared with the option or
// with the message.
struct TypedCase {
    const char* key;
    const char* typed;
    const char* expected;  // the option's text or "true"/"false", or the refusal's words
    bool refused;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.key << " typed as " << c.typed;
}

class TypedOption : public ::testing::TestWithParam<TypedCase> {};

// A value typed after KEY= reads as the settings file would hold it; flags and choices refuse
// what the window could never hold, and a refused value leaves the option as it was.
TEST_P(TypedOption, ReadsByTheSettingsFileRulesAndRefusesWhatTheWindowCannotHold) {
    const TypedCase& c = GetParam();
    OptionStore store;
    // The optional is dereferenced at once, so each case must name a key that OPTION_TABLE has.
    const Opt id = *option_by_key(c.key);
    const bool is_flag = option_row(id).kind == OptionKind::flag;
    // Flags are turned into words so that one comparison serves all kinds; this copy is taken
    // before the call to show later that a refusal changed nothing.
    const QString before = is_flag ? (store.flag(id) ? "true" : "false") : store.text(id);
    // The result is empty on success and otherwise holds the words of the refusal.
    const auto problem = set_option_from_text(store, id, QString::fromUtf8(c.typed));
    const QString now = is_flag ? (store.flag(id) ? "true" : "false") : store.text(id);
    if (c.refused) {
        // Has to end the test on failure, because the next line dereferences problem.
        ASSERT_TRUE(problem.has_value()) << c.typed;
        EXPECT_EQ(problem->toStdString(), c.expected);
        EXPECT_EQ(now, before);
    } else {
        EXPECT_FALSE(problem.has_value()) << problem.value_or("").toStdString();
        EXPECT_EQ(now.toStdString(), c.expected);
    }
}

// Text that reads as JSON is taken as that value, so quotes around a choice vanish; other text,
// such as abc or a path, stands as typed. A single choice must match its list exactly, which is
// why "Interval" is refused, though list items ignore case: "mlt, EDL,edl" is trimmed, lowered,
// freed of the repeat and put in the order of the offered values, giving "edl,mlt". Flags are
// stricter than in a saved file, where any non-empty string is true: a typed "no" is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedOption,
    ::testing::Values(
        TypedCase{"interval", "2.5", "2.5", false}, TypedCase{"interval", "5.0", "5.0", false},
        TypedCase{"interval", "abc", "abc", false},  // Start's checks judge numbers
        TypedCase{"extract_mode", "scene cut detector", "scene cut detector", false},
        TypedCase{"extract_mode", "\"every frame no duplicates\"", "every frame no duplicates",
                  false},
        TypedCase{"extract_mode", "Interval",
                  "\"Interval\" is not one of: interval, every frame no duplicates, scene cut "
                  "detector, 3D reconstruction",
                  true},
        TypedCase{"review_video_fps", "24", "24", false},
        TypedCase{"review_video_fps", "25", "\"25\" is not one of: 1, 2, 4, 8, 12, 24", true},
        TypedCase{"global_output_path", "/srv/out put", "/srv/out put", false},
        TypedCase{"in_time", "00:01:02.5", "00:01:02.5", false},
        TypedCase{"use_gpu", "false", "false", false}, TypedCase{"use_gpu", "0", "false", false},
        TypedCase{"bypass_existing", "true", "true", false},
        TypedCase{"bypass_existing", "1", "true", false},
        TypedCase{"use_gpu", "no", "\"no\" is not a truth value: use true or false", true},
        TypedCase{"use_gpu", "", "\"\" is not a truth value: use true or false", true},
        // a list keeps its values once each, in its own order
        TypedCase{"shot_list", "mlt, EDL,edl", "edl,mlt", false},
        TypedCase{"shot_list", R"(["otio"])", "otio", false}, TypedCase{"shot_list", "", "", false},
        TypedCase{"shot_list", "edl,xml",
                  "\"xml\" is not one of: edl, fcpxml, otio, mlt, ffmetadata, matroska", true}),
    [](const ::testing::TestParamInfo<TypedCase>& info) {
        return testing::case_name(info.index, std::string(info.param.key) + " " + info.param.typed);
    });

// Found by fuzzing: a value typed this deep overflowed the stack when written out as text.
TEST(TypedOptionDepth, TooDeepForJsonIsTakenAsItStands) {
    // The brackets balance, so the text is valid JSON in form and depth alone keeps it from being
    // read as such.
    const QString deep = QString(200000, '[') + QString(200000, ']');
    OptionStore store;
    EXPECT_EQ(set_option_from_text(store, Opt::interval_var, deep), std::nullopt);
    EXPECT_EQ(store.text(Opt::interval_var), deep);
    // The interval option has no list of choices and keeps the text whole, but a flag can take
    // only a truth value, so the same text is refused and the default true remains.
    EXPECT_TRUE(set_option_from_text(store, Opt::use_gpu_var, deep).has_value());
    EXPECT_TRUE(store.flag(Opt::use_gpu_var));
}

TEST(OptionKeys, EveryKeyOfTheTableIsFoundAndNoOther) {
    for (const OptionRow& row : OPTION_TABLE) {
        // Should two rows share a key, the lookup could give only one of their ids and the other
        // row would fail here.
        EXPECT_EQ(option_by_key(row.key), row.id);
    }
    EXPECT_FALSE(option_by_key("interval_var").has_value());  // an attribute, not a key
    EXPECT_FALSE(option_by_key("").has_value());
}

}  // namespace
}  // namespace vistrel
